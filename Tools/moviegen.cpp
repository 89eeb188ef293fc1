// moviegen: writes the movie clips that tests, the fuzz corpus and the
// sample game use, so that no movie file is kept in the repository.
//
//   moviegen clip OUT.mkv [WIDTH HEIGHT FRAMES]   the test clip (flat colour
//                                                 per frame, 10 fps, 1 kHz tone)
//   moviegen corpus DIR                           seeds of the movie fuzz target
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../Vurne/Source/Movie/MovieClipWriter.h"

namespace {

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, size_t length)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
    return static_cast<bool>(out);
}

bool makeClip(const Vurne::SMovieClip& spec, std::vector<uint8_t>& bytes)
{
    std::string error;
    if (Vurne::WriteMovieClip(spec, bytes, error)) return true;
    std::fprintf(stderr, "moviegen: %s\n", error.c_str());
    return false;
}

int writeCorpus(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    Vurne::SMovieClip small;  // short seeds keep each fuzz run fast
    small.width = 16;
    small.height = 12;
    small.frameCount = 6;
    Vurne::SMovieClip silent = small;
    silent.withSound = false;
    Vurne::SMovieClip soundOnly = small;
    soundOnly.withVideo = false;
    const struct {
        const char* name;
        const Vurne::SMovieClip& spec;
    } seeds[] = {{"clip.mkv", small}, {"silent.mkv", silent}, {"sound-only.mkv", soundOnly}};
    for (const auto& seed : seeds) {
        std::vector<uint8_t> bytes;
        if (!makeClip(seed.spec, bytes)) return 1;
        const std::string stem = std::filesystem::path(seed.name).stem().string();
        if (!writeFile(folder / seed.name, bytes, bytes.size()) ||
            !writeFile(folder / (stem + "-cut-header.mkv"), bytes, std::min<size_t>(bytes.size(), 200)) ||
            !writeFile(folder / (stem + "-cut-half.mkv"), bytes, bytes.size() / 2)) {
            std::fprintf(stderr, "moviegen: cannot write into %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}

int writeTestClip(int argc, char** argv)
{
    Vurne::SMovieClip spec;
    if (argc >= 6) {
        spec.width = std::atoi(argv[3]);
        spec.height = std::atoi(argv[4]);
        spec.frameCount = std::atoi(argv[5]);
    }
    std::vector<uint8_t> bytes;
    if (!makeClip(spec, bytes)) return 1;
    if (!writeFile(argv[2], bytes, bytes.size())) {
        std::fprintf(stderr, "moviegen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc >= 3 ? argv[1] : "";
    if (command == "corpus") return writeCorpus(argv[2]);
    if (command == "clip") return writeTestClip(argc, argv);
    std::fprintf(stderr, "usage: moviegen clip OUT.mkv [WIDTH HEIGHT FRAMES] | moviegen corpus DIR\n");
    return 2;
}
