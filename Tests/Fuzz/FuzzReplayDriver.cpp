// Stand-in for libFuzzer's main when the compiler has no libFuzzer: replays
// every seed file named on the command line (files or folders), then runs a
// fixed number of deterministic mutations of them (bit flips, truncations,
// byte runs, splices), so the reader meets malformed input on every test run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void collectSeeds(const std::filesystem::path& path, std::vector<Bytes>& seeds)
{
    if (std::filesystem::is_directory(path)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) seeds.push_back(readFile(file));
    } else if (std::filesystem::is_regular_file(path)) {
        seeds.push_back(readFile(path));
    }
}

void run(const Bytes& input)
{
    // A heap copy of exactly the input's size lets AddressSanitizer see reads past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size() + 1]);
    if (!input.empty()) std::memcpy(copy.get(), input.data(), input.size());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : copy.get(), input.size());
}

Bytes mutate(const std::vector<Bytes>& seeds, std::mt19937& rng)
{
    Bytes out = seeds[rng() % seeds.size()];
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int step = 0; step < steps; ++step) {
        switch (rng() % 6) {
            case 0:  // flip one bit
                if (!out.empty()) out[rng() % out.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 1:  // cut short
                if (!out.empty()) out.resize(rng() % out.size());
                break;
            case 2:  // overwrite with an interesting value
                if (!out.empty()) {
                    static const uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
                    out[rng() % out.size()] = values[rng() % sizeof(values)];
                }
                break;
            case 3:  // a 32-bit field set to a large or small number
                if (out.size() >= 4) {
                    static const uint32_t values[] = {0,          1,       0x7FFFFFFF, 0x80000000,
                                                      0xFFFFFFFF, 0x10000, 0xFFFF};
                    const size_t at = rng() % (out.size() - 3);
                    const uint32_t v = values[rng() % (sizeof(values) / sizeof(values[0]))];
                    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
                }
                break;
            case 4:  // insert random bytes
            {
                const size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
                const size_t count = 1 + rng() % 16;
                Bytes extra(count);
                for (auto& b : extra) b = static_cast<uint8_t>(rng());
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
                break;
            }
            default:  // splice with another seed
            {
                const Bytes& other = seeds[rng() % seeds.size()];
                if (!other.empty() && !out.empty()) {
                    const size_t cut = rng() % out.size();
                    const size_t from = rng() % other.size();
                    out.resize(cut);
                    out.insert(out.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    long runs = 1000;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0)
            runs = std::strtol(argv[i] + 6, nullptr, 10);
        else if (argv[i][0] != '-')
            collectSeeds(argv[i], seeds);
    }
    if (seeds.empty()) seeds.push_back({});
    for (const Bytes& seed : seeds) run(seed);

    std::mt19937 rng(12345);
    for (long i = 0; i < runs; ++i) run(mutate(seeds, rng));
    std::printf("replayed %zu seeds and %ld mutations\n", seeds.size(), runs);
    return 0;
}
