// moviegen: writes the movie clips that tests, the fuzz corpus and the
// sample game use, so that no movie file is kept in the repository.
//
//   moviegen clip OUT.mkv [WIDTH HEIGHT FRAMES]   the test clip (flat colour
//                                                 per frame, 10 fps, 1 kHz tone)
//   moviegen corpus DIR                           seeds of the movie fuzz target
//   moviegen opening OUT.mkv                      the sample game's opening movie
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "COutputFiles.h"
#include "Platform/ToolSignals.h"
#include "ToolHelp.h"
#include "Vurne/MovieClipWriter.h"

namespace {

constexpr const char* kUsage =
    "usage: moviegen clip OUT.mkv [WIDTH HEIGHT FRAMES]\n"
    "       moviegen corpus DIR\n"
    "       moviegen opening OUT.mkv\n"
    "clip: the test clip (a flat colour per frame, 10 fps, a 1 kHz tone); corpus: the seeds of\n"
    "the movie fuzz target; opening: the sample game's opening movie.\n";

bool makeClip(const Vurne::SMovieClip& spec, std::vector<uint8_t>& bytes)
{
    std::string error;
    if (Vurne::WriteMovieClip(spec, bytes, error)) return true;
    std::fprintf(stderr, "moviegen: %s\n", error.c_str());
    return false;
}

// Writes one clip to path; 1 when it cannot be made or written.
int writeClip(const Vurne::SMovieClip& spec, const char* path)
{
    std::vector<uint8_t> bytes;
    if (!makeClip(spec, bytes)) return 1;
    COutputFiles output("moviegen");
    return output.add(path, bytes) && output.commit() ? 0 : 1;
}

int writeCorpus(const std::filesystem::path& folder)
{
    // A folder that cannot be made is named by the first file's failure.
    std::error_code unmade;
    std::filesystem::create_directories(folder, unmade);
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
    COutputFiles output("moviegen");
    for (const auto& seed : seeds) {
        std::vector<uint8_t> bytes;
        if (!makeClip(seed.spec, bytes)) return 1;
        const std::string stem = std::filesystem::path(seed.name).stem().string();
        if (!output.add(folder / seed.name, bytes) ||
            !output.add(folder / (stem + "-cut-header.mkv"), bytes.data(),
                        std::min<size_t>(bytes.size(), 200)) ||
            !output.add(folder / (stem + "-cut-half.mkv"), bytes.data(), bytes.size() / 2))
            return 1;
    }
    return output.commit() ? 0 : 1;
}

int writeTestClip(int argc, char** argv)
{
    Vurne::SMovieClip spec;
    if (argc >= 6) {
        spec.width = std::atoi(argv[3]);
        spec.height = std::atoi(argv[4]);
        spec.frameCount = std::atoi(argv[5]);
    }
    return writeClip(spec, argv[2]);
}

// The sample's opening: on a night-blue ground a ring of twelve gold dots
// appears one by one, then a bar grows beneath it, as the title's logo forms.
void paintOpening(int index, uint8_t* rgba, int width, int height, int frameCount)
{
    const double progress = frameCount > 1 ? static_cast<double>(index) / (frameCount - 1) : 1.0;
    const double cx = width * 0.5;
    const double cy = height * 0.45;
    const double ring = height * 0.22;
    const double dot = height * 0.035;
    const int dots = static_cast<int>(std::lround(12.0 * std::min(1.0, progress * 1.5)));
    const double bar = std::max(0.0, progress * 3.0 - 2.0) * width * 0.3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = 12;
            p[1] = 14;
            p[2] = static_cast<uint8_t>(40 + 60 * y / height);
            p[3] = 255;
            bool gold = std::abs(y - height * 0.75) < height * 0.01 && std::abs(x - cx) < bar;
            for (int i = 0; i < dots && !gold; ++i) {
                const double angle = i * (2.0 * 3.14159265358979 / 12.0);
                gold = std::hypot(x - (cx + ring * std::sin(angle)), y - (cy - ring * std::cos(angle))) < dot;
            }
            if (gold) {
                p[0] = 250;
                p[1] = 220;
                p[2] = 120;
            }
        }
}

int writeOpening(const char* path)
{
    Vurne::SMovieClip spec;
    spec.codec = Vurne::SMovieClip::ECodec::Mpeg4;
    spec.width = 1280;
    spec.height = 720;
    spec.frameCount = 15;
    spec.keyFrameInterval = 5;
    spec.toneHz = 440.0;
    spec.toneAmplitude = 0.1;
    spec.paint = [&spec](int index, uint8_t* rgba) {
        paintOpening(index, rgba, spec.width, spec.height, spec.frameCount);
    };
    return writeClip(spec, path);
}

}  // namespace

int main(int argc, char** argv)
{
    Platform::InstallToolSignals();
    if (ToolHelp::isHelpRequest(argc, argv)) return ToolHelp::printHelp(kUsage);
    const std::string command = argc >= 3 ? argv[1] : "";
    if (command == "corpus") return writeCorpus(argv[2]);
    if (command == "clip") return writeTestClip(argc, argv);
    if (command == "opening") return writeOpening(argv[2]);
    std::fputs(kUsage, stderr);
    return 2;
}
