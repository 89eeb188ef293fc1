// Movie playback of a 5 s 1920x1080 30 fps MPEG-4 Part 2 clip made in
// memory: libavcodec alone demuxing and decoding every frame (the yardstick)
// against the movie player showing every frame in a dynamic texture, its
// clock stepped one frame at a time. Both decode on one thread. The player's
// frames_per_s over 30 is how many times real time it runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Movie/MovieFactory.h"
#include "Render/CTexture.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/IMovie.h"
#include "Vurne/MovieClipWriter.h"

using namespace Vurne;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kFrames = 5 * kFps;

// Moving gradients over a fine pattern: detail in every block, as in a
// filmed or rendered scene, so the decoder does real work.
void paintFrame(int index, uint8_t* rgba)
{
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = rgba + static_cast<size_t>(y) * kWidth * 4;
        for (int x = 0; x < kWidth; ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>(x / 4 + index * 3);
            row[x * 4 + 1] = static_cast<uint8_t>(y / 3 + index * 2);
            row[x * 4 + 2] = static_cast<uint8_t>(((x + index * 5) ^ y) & 0x3F) * 2 + 64;
            row[x * 4 + 3] = 255;
        }
    }
}

const std::vector<uint8_t>& clip()
{
    static const std::vector<uint8_t> bytes = [] {
        SMovieClip spec;
        spec.codec = SMovieClip::ECodec::Mpeg4;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.framesPerSecond = kFps;
        spec.frameCount = kFrames;
        spec.keyFrameInterval = 2 * kFps;
        spec.paint = paintFrame;
        std::vector<uint8_t> out;
        std::string error;
        if (!WriteMovieClip(spec, out, error)) std::fprintf(stderr, "movie bench: %s\n", error.c_str());
        return out;
    }();
    return bytes;
}

void BM_MovieDecodeAnchor(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = clip();
    int frames = 0;
    for (auto _ : state) {
        frames = DecodeEveryVideoFrame(bytes, 1);
        benchmark::DoNotOptimize(frames);
    }
    if (frames != kFrames) state.SkipWithError("the yardstick did not decode every frame");
    state.counters["frames_per_s"] =
        benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_MovieDecodeAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoviePlayerIntoTexture(benchmark::State& state)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "vaskel-movie-bench.mkv";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(clip().data()), static_cast<std::streamsize>(clip().size()));
    }
    IFileSystem* files = CreatePlainFileSystem();
    uint32_t now = 1'000'000;
    SMovieServices services;
    services.clock = [&now] { return now; };
    services.fileSystem = files;
    services.decoderThreads = 1;
    IMovie* movie = CreateMovie(services);
    CTexture* texture = CTexture::Create(kWidth, kHeight, CTexture::EKind::Dynamic);
    for (auto _ : state) {
        if (movie->Open(file.c_str(), 0) < 0) {
            state.SkipWithError("the clip does not open");
            break;
        }
        movie->Play(1);
        const uint32_t start = now;
        for (int frame = 0; frame < kFrames; ++frame) {
            now = start + static_cast<uint32_t>((frame * 1000 + kFps - 1) / kFps);
            movie->UpdateTexture(texture);
        }
        benchmark::DoNotOptimize(texture->pixels()[0]);
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
    texture->Release();
    movie->Release();
    files->Release();
    std::filesystem::remove(file);
}
BENCHMARK(BM_MoviePlayerIntoTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
