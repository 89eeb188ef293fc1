// The encoder writes one sound as the same bytes every time, in every
// format: in the Ogg ones too, whose stream serial libsndfile draws from the
// clock. The encoder gives the stream its own serial and mends each page's
// checksum, so the file still decodes whole. Only a row of whole Ogg pages
// is given a serial.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Sound/CSoundDecoder.h"
#include "Sound/OggStreamSerial.h"
#include "SoundTestFiles.h"

namespace {

using Vurne::CSoundEncoder;

constexpr int kFrames = 960;

std::vector<uint8_t> encodeTone(CSoundEncoder::EFormat format)
{
    return CSoundEncoder::encode(format, SoundTestFiles::sine(kFrames, 48000, 440.0f, 0.5f), 2, 48000);
}

TEST(SoundEncoder, WritesOneSoundAsTheSameBytesEveryTimeAndTheyDecodeWhole)
{
    for (const auto& format : SoundTestFiles::kFormats) {
        SCOPED_TRACE(format.name);
        const std::vector<uint8_t> first = encodeTone(format.format);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(encodeTone(format.format), first);
        const auto decoded =
            Vurne::CSoundDecoder::decodeWhole(std::make_shared<const std::vector<uint8_t>>(first));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->frameCount(), kFrames);
    }
}

TEST(OggStreamSerial, IsSetOnlyOnARowOfWholePages)
{
    const std::vector<uint8_t> ogg = encodeTone(CSoundEncoder::EFormat::OggVorbis);
    ASSERT_GT(ogg.size(), 100u);
    std::vector<uint8_t> tail(ogg.begin() + 1, ogg.end());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"nothing", {}},
        {"a WAV file", encodeTone(CSoundEncoder::EFormat::Wav16)},
        {"a page cut short", std::vector<uint8_t>(ogg.begin(), ogg.end() - 1)},
        {"pages behind a byte", tail},
        {"a header cut short", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 20)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        EXPECT_FALSE(Vurne::SetOggStreamSerial(bytes, 7));
        EXPECT_EQ(bytes, c.bytes);
    }

    // Whole pages: each page's serial (bytes 14 to 17 of its header) is the
    // one given, and the file still decodes whole.
    std::vector<uint8_t> bytes = ogg;
    ASSERT_TRUE(Vurne::SetOggStreamSerial(bytes, 0x01020304));
    int pages = 0;
    for (std::size_t at = 0; at + 27 <= bytes.size(); ++at) {
        if (std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4) != "OggS")
            continue;
        ++pages;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 14,
                                       bytes.begin() + static_cast<std::ptrdiff_t>(at) + 18),
                  (std::vector<uint8_t>{4, 3, 2, 1}))
            << "the page at " << at;
    }
    EXPECT_GT(pages, 1);
    const auto decoded =
        Vurne::CSoundDecoder::decodeWhole(std::make_shared<const std::vector<uint8_t>>(bytes));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->frameCount(), kFrames);
}

}  // namespace
