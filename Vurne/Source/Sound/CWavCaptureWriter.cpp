#include "CWavCaptureWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "SoundRates.h"

namespace Vurne {

namespace {

// Little-endian fields of the RIFF header.
class CHeaderBytes {
public:
    explicit CHeaderBytes(std::vector<unsigned char>& out) : m_out(out) {}
    void tag(const char (&text)[5]) { m_out.insert(m_out.end(), text, text + 4); }
    void u16(uint16_t value)
    {
        for (int i = 0; i < 2; ++i) m_out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    void u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }

private:
    std::vector<unsigned char>& m_out;
};

constexpr uint16_t kFloatFormat = 3;

}  // namespace

std::vector<unsigned char> CWavCaptureWriter::encode(const std::vector<float>& frames)
{
    const size_t floats = std::min(frames.size(), kMaxFloats) & ~size_t{1};
    const auto dataBytes = static_cast<uint32_t>(floats * sizeof(float));
    std::vector<unsigned char> out;
    out.reserve(58 + dataBytes);
    CHeaderBytes header(out);
    header.tag("RIFF");
    header.u32(50 + dataBytes);
    header.tag("WAVE");
    header.tag("fmt ");
    header.u32(18);
    header.u16(kFloatFormat);
    header.u16(kMixChannels);
    header.u32(kMixRate);
    header.u32(kMixRate * kMixChannels * sizeof(float));
    header.u16(kMixChannels * sizeof(float));
    header.u16(32);
    header.u16(0);
    header.tag("fact");
    header.u32(4);
    header.u32(static_cast<uint32_t>(floats / kMixChannels));
    header.tag("data");
    header.u32(dataBytes);
    for (size_t i = 0; i < floats; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &frames[i], sizeof bits);
        header.u32(bits);
    }
    return out;
}

bool CWavCaptureWriter::write(const std::string& path, const std::vector<float>& frames)
{
    const std::vector<unsigned char> bytes = encode(frames);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace Vurne
