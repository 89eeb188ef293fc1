/*
 * Builds a whole float WAV image in memory, then hands it to the file replacement in one piece, so
 * the header sizes are known before any sample is written.
 */
#include "CWavCaptureWriter.h"

#include <algorithm>
#include <cstdint>

#include "ByteIO/CByteWriter.h"
#include "Platform/CFileReplacement.h"
#include "SoundRates.h"

namespace Vurne {

namespace {

constexpr uint16_t kFloatFormat = 3;

}  // namespace

std::vector<uint8_t> CWavCaptureWriter::encode(const std::vector<float>& frames)
{
    // Clearing the lowest bit drops an unpaired last sample: 5 floats become 4, two whole frames.
    const size_t floats = std::min(frames.size(), kMaxFloats) & ~size_t{1};
    const auto dataBytes = static_cast<uint32_t>(floats * sizeof(float));
    ByteIO::CByteWriter out;
    out.text("RIFF");
    // 50 counts what follows this field besides samples: WAVE 4, fmt chunk 26, fact chunk 12, data
    // header 8.
    out.u32(50 + dataBytes);
    out.text("WAVE");
    out.text("fmt ");
    out.u32(18);
    out.u16(kFloatFormat);
    out.u16(kMixChannels);
    out.u32(kMixRate);
    out.u32(kMixRate * kMixChannels * sizeof(float));
    out.u16(kMixChannels * sizeof(float));
    out.u16(32);
    out.u16(0);
    out.text("fact");
    out.u32(4);
    out.u32(static_cast<uint32_t>(floats / kMixChannels));
    out.text("data");
    out.u32(dataBytes);
    for (size_t i = 0; i < floats; ++i) out.f32(frames[i]);
    return out.release();
}

std::string CWavCaptureWriter::write(const std::string& path, const std::vector<float>& frames)
{
    const std::vector<uint8_t> bytes = encode(frames);
    return Platform::replaceFileContents(path, bytes.data(), bytes.size());
}

}  // namespace Vurne
