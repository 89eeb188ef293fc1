#pragma once
// CWavCaptureWriter: writes the mixer's pulled output as a 48 kHz stereo
// 32-bit float WAV file, for tests and tools that listen to a run.
#include <cstdint>
#include <string>
#include <vector>

namespace Vurne {

class CWavCaptureWriter {
public:
    // The most the 32-bit data size of the format can describe.
    static constexpr size_t kMaxFloats = (0xFFFFFFFFu - 64u) / sizeof(float);

    // Writes the file in the place of the one at path only once it is whole
    // and on the disk (Platform/CFileReplacement.h): "", or the reason it
    // was not written, the old file then kept.
    static std::string write(const std::string& path, const std::vector<float>& frames);
    // The file's bytes.
    static std::vector<uint8_t> encode(const std::vector<float>& frames);
};

}  // namespace Vurne
