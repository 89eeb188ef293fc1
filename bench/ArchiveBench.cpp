// Archive reading: decoded bytes per second of one 256 MiB entry read in
// order through an entry handle (compressible text and incompressible noise),
// mounting an archive of 100,000 entries, and the CBC decryption alone. The
// archives are packed once into memory-backed files (or the page cache).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/Archive/CArchiveList.h"
#include "Vurne/Archive/CArchiveWriter.h"

namespace fs = std::filesystem;
using namespace Vurne;

namespace {

// A whole multiple of 1 MiB and of 8, so the read loop below ends exactly at the entry's end and
// noiseOf fills it without a remainder.
constexpr size_t kEntrySize = 256u << 20;
constexpr int kManyEntries = 100000;

// Strings words together in an order drawn from a linear congruential generator. The seed is
// fixed, so each run packs the same bytes; the last word is cut where size is reached.
std::vector<uint8_t> textOf(size_t size)
{
    static const char* words[] = {"archive ", "block ", "entry ", "script ", "sprite ", "texture ", "sound ",
                                  "frame ",   "task ",  "tween ", "the ",    "of ",     "and ",     "\n"};
    std::vector<uint8_t> out;
    out.reserve(size);
    uint32_t state = 1;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        // The word comes from bits 16 and up because the low bits of such a generator repeat after
        // very short periods.
        for (const char* w = words[(state >> 16) % 14]; *w && out.size() < size; ++w)
            out.push_back(uint8_t(*w));
    }
    return out;
}

// Fills the buffer from a 64-bit xorshift generator, low byte first. The seed must not be zero,
// since xorshift would then yield zeros for ever. A size that is no multiple of 8 would leave its
// last bytes zero.
std::vector<uint8_t> noiseOf(size_t size)
{
    std::vector<uint8_t> out(size);
    uint64_t state = 88172645463325252ull;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        for (int b = 0; b < 8; ++b) out[i + b] = uint8_t(state >> (8 * b));
    }
    return out;
}

// The packed archives, made on first use and removed at exit.
class CBenchArchives {
public:
    CBenchArchives()
    {
        useAesInstructions = cpuReportsAesInstructions();
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The process id keeps two benches running at once out of each other's directory, which
        // the destructor removes whole.
        m_dir = base / ("vaskel-archive-bench-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        pack("text.npk",
             [](CArchiveWriter& w, std::string& e) { return w.addData("text", textOf(kEntrySize), e); });
        pack("noise.npk",
             [](CArchiveWriter& w, std::string& e) { return w.addData("noise", noiseOf(kEntrySize), e); });
        pack("many.npk", [](CArchiveWriter& w, std::string& e) {
            char name[64];
            for (int i = 0; i < kManyEntries; ++i) {
                // Spreads the entries over 500 folders of 200 files each: entry 1234 becomes
                // data/folder234/file001234.txt.
                std::snprintf(name, sizeof(name), "data/folder%03d/file%06d.txt", i % 500, i);
                if (!w.addData(name, std::vector<uint8_t>(16, uint8_t(i)), e)) return false;
            }
            return true;
        });
    }
    ~CBenchArchives() { fs::remove_all(m_dir); }

    std::string path(const char* name) const { return (m_dir / name).string(); }

private:
    // Runs fill on a new writer and writes the file only if fill succeeded. A failure is printed
    // and not passed on, so the constructor carries on with the next archive.
    template <typename Fill>
    void pack(const char* name, Fill fill)
    {
        CArchiveWriter writer(developmentArchiveKey());
        std::string error;
        if (!fill(writer, error) || !writer.write(path(name), error))
            std::fprintf(stderr, "packing: %s\n", error.c_str());
    }

    fs::path m_dir;
};

const CBenchArchives& benchArchives()
{
    // The first call packs all three archives, whichever one is wanted. Callers therefore ask for
    // a path before their timed loop starts.
    static CBenchArchives archives;
    return archives;
}

// Mounts the archive once, untimed, then times opening the entry, reading it to its end and
// closing it. The throughput counts decoded bytes, not the packed ones.
void readEntry(benchmark::State& state, const char* archive, const char* entry)
{
    CArchiveList list;
    if (list.mountArchive(benchArchives().path(archive), developmentArchiveKey()) != kArchiveOk) {
        state.SkipWithError("mount failed");
        return;
    }
    std::vector<uint8_t> buffer(kEntrySize, 1);  // touched: the timing is of reading, not of page faults
    // In 1 MiB reads, as a streaming reader would; false on a short read.
    const auto readWhole = [&] {
        SArchiveHandle* handle = nullptr;
        list.openArchiveEntry(entry, &handle);
        for (size_t at = 0; at < kEntrySize; at += 1u << 20)
            readArchiveEntry(handle, buffer.data() + at, 1u << 20);
        // The single reads' results are not looked at; the handle's final position tells whether
        // they added up to the whole entry.
        const bool whole = handle->position == int64_t(kEntrySize);
        closeArchiveEntry(handle);
        return whole;
    };
    readWhole();  // warms the page cache and the allocator
    for (auto _ : state) {
        if (!readWhole()) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntrySize));
}

void BM_ArchiveReadCompressible(benchmark::State& state)
{
    readEntry(state, "text.npk", "text");
}
void BM_ArchiveReadStored(benchmark::State& state)
{
    readEntry(state, "noise.npk", "noise");
}

void BM_ArchiveMount100000Entries(benchmark::State& state)
{
    const std::string path = benchArchives().path("many.npk");
    CArchiveList list;
    list.mountArchive(path, developmentArchiveKey());  // warms the page cache and the allocator
    // The list must be empty again before the loop, so that each timed mount starts from the same
    // state.
    list.closeAllArchives();
    for (auto _ : state) {
        if (list.mountArchive(path, developmentArchiveKey()) != kArchiveOk)
            state.SkipWithError("mount failed");
        // Closing is kept out of the timing, which leaves the cost of mounting alone.
        state.PauseTiming();
        list.closeAllArchives();
        state.ResumeTiming();
    }
}

void BM_AesCbcDecrypt(benchmark::State& state)
{
    // Argument 1 asks for the AES instructions and 0 for the path without them. On a processor
    // that lacks them both runs measure the same path.
    useAesInstructions = state.range(0) != 0 && cpuReportsAesInstructions();
    std::vector<uint8_t> data(1u << 20, 0x5A);
    const ArchiveKey key = developmentArchiveKey();
    const uint8_t iv[16] = {};
    for (auto _ : state) {
        // Works in place, so each pass decrypts what the one before left; the length stays 1 MiB,
        // a whole number of 16-byte blocks.
        aesCbcDecrypt(key.data(), iv, data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    // The switch is global, so it is put back for benchmarks that run after this one.
    useAesInstructions = cpuReportsAesInstructions();
}

}  // namespace

BENCHMARK(BM_ArchiveReadCompressible)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveReadStored)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveMount100000Entries)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AesCbcDecrypt)->Arg(1)->Arg(0)->ArgName("hardware");
