#pragma once
// Writes small movie clips in memory: the fixtures of the movie tests, the
// fuzz corpus, the sample game's clip and the benchmark's clip are all made
// by this, at build or test time, so no movie binary is kept in the tree.
//
// A clip is Matroska with one video stream (lossless FFV1 in RGB, or
// MPEG-4 Part 2 in YUV 4:2:0) and a 48 kHz stereo 16-bit PCM tone.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vurne {

struct SMovieClip {
    enum class ECodec { LosslessRgb, Mpeg4 };

    ECodec codec = ECodec::LosslessRgb;
    int width = 64;
    int height = 48;
    int framesPerSecond = 10;
    int frameCount = 20;
    int keyFrameInterval = 4;
    bool withVideo = true;
    bool withSound = true;
    double toneHz = 1000.0;
    double toneAmplitude = 0.5;  // of full scale
    // Paints one frame as RGBA8 rows (pitch = width x 4). Unset: the whole
    // frame in MovieClipFrameColour(index).
    std::function<void(int index, uint8_t* rgba)> paint;
};

// The flat colour of frame `index` of a default clip, packed red-low:
// red = index (mod 256), green = 128, blue = 255 - red, opaque.
uint32_t MovieClipFrameColour(int index);

// False with a reason when the libraries refuse the clip.
bool WriteMovieClip(const SMovieClip& clip, std::vector<uint8_t>& bytes, std::string& error);

// Demuxes a clip held in memory and decodes every video frame with
// libavcodec alone, converting nothing: the yardstick of the movie benchmark.
// The number of frames decoded, or -1.
int DecodeEveryVideoFrame(const std::vector<uint8_t>& bytes, int threads);

}  // namespace Vurne
