// Image decoding: PNG and JPEG told apart by their first bytes, and every
// malformed or truncated file refused with a message instead of a crash.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstring>

#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ImageCodec.h"

using namespace Vurne;

namespace {

std::vector<uint8_t> MakePng(int width, int height)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> png;
    EXPECT_TRUE(EncodePng(rgba.data(), width, height, width * 4, png));
    return png;
}

// A small baseline JPEG made with the same library, for fixtures.
std::vector<uint8_t> MakeJpeg(int width, int height)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<uint8_t>(x * 16);
            row[x * 3 + 1] = static_cast<uint8_t>(info.next_scanline * 16);
            row[x * 3 + 2] = 128;
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

TEST(RenderImageCodec, DecodesPngExactly)
{
    const std::vector<uint8_t> png = MakePng(5, 3);
    SImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), image, error)) << error;
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    for (size_t i = 0; i < image.rgba.size(); ++i) ASSERT_EQ(image.rgba[i], static_cast<uint8_t>(i * 7));
}

TEST(RenderImageCodec, DecodesJpegOpaque)
{
    const std::vector<uint8_t> jpeg = MakeJpeg(16, 8);
    SImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(jpeg.data(), jpeg.size(), image, error)) << error;
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 8);
    for (size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255);
    EXPECT_NEAR(image.rgba[(8 * 4 + 2) * 1], 128, 8);
}

TEST(RenderImageCodec, RefusesUnknownAndEmptyData)
{
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    SImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(gif, sizeof(gif), image, error));
    EXPECT_EQ(error, "not a PNG or JPEG picture");
    EXPECT_FALSE(DecodeImage(nullptr, 0, image, error));
    EXPECT_FALSE(error.empty());
}

TEST(RenderImageCodec, EveryTruncationFailsCleanly)
{
    const std::vector<uint8_t> files[] = {MakePng(7, 5), MakeJpeg(9, 7)};
    for (const std::vector<uint8_t>& file : files) {
        for (size_t length = 0; length < file.size(); ++length) {
            SImage image;
            std::string error;
            const std::vector<uint8_t> cut(file.begin(), file.begin() + length);
            const bool ok = DecodeImage(cut.data(), cut.size(), image, error);
            // libjpeg pads a stream that ends after the scan data with an
            // end marker, so a JPEG cut at its very end may still decode.
            if (ok) {
                EXPECT_GE(length + 64, file.size()) << "decoded at length " << length;
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

TEST(RenderImageCodec, RefusesOversizedDimensionsBeforeAllocating)
{
    std::vector<uint8_t> png = MakePng(2, 2);
    // IHDR width at offset 16, big-endian; the CRC no longer matches either.
    png[16] = 0x00;
    png[17] = 0x01;
    png[18] = 0x00;
    png[19] = 0x00;
    SImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(png.data(), png.size(), image, error));
    EXPECT_TRUE(image.rgba.empty());
}

// A progressive JPEG whose frame header claims 65,297 x 44,250 pixels: the
// decoder would clear gigabytes of coefficients for it if it started.
TEST(RenderImageCodec, RefusesOversizedJpegBeforeStartingIt)
{
    const std::vector<uint8_t> jpeg = TestFiles::readBytes(
        TestPaths::sourceDir() / "Tests/Fuzz/corpus/image_loader/progressive-huge-frame.jpg");
    ASSERT_FALSE(jpeg.empty());
    SImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(jpeg.data(), jpeg.size(), image, error));
    EXPECT_EQ(error, "JPEG: image size refused");
    EXPECT_TRUE(image.rgba.empty());
}

// Decoding into caller memory gives the same pixels as decoding into an
// SImage, asks for the memory once with the picture's size, and fails with
// "out of memory" (nothing written) when the caller has none.
TEST(RenderImageCodec, DecodesIntoCallerMemory)
{
    const std::vector<uint8_t> files[] = {MakePng(7, 5), MakeJpeg(9, 7)};
    for (const std::vector<uint8_t>& file : files) {
        SImage expected;
        std::string error;
        ASSERT_TRUE(DecodeImage(file.data(), file.size(), expected, error)) << error;

        std::vector<uint8_t> memory;
        int asked = 0;
        const PixelTarget target = [&](int width, int height) {
            ++asked;
            EXPECT_EQ(width, expected.width);
            EXPECT_EQ(height, expected.height);
            memory.assign(static_cast<size_t>(width) * height * 4, 0xAB);
            return memory.data();
        };
        ASSERT_TRUE(DecodeImageInto(file.data(), file.size(), target, error)) << error;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(memory, expected.rgba);

        const PixelTarget none = [](int, int) -> uint8_t* { return nullptr; };
        EXPECT_FALSE(DecodeImageInto(file.data(), file.size(), none, error));
        EXPECT_EQ(error, "out of memory");
    }
}

// A malformed file never asks for memory, whatever the entry point.
TEST(RenderImageCodec, MalformedFilesAskForNoMemory)
{
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    std::vector<uint8_t> huge = MakePng(2, 2);
    huge[17] = 0x01;  // IHDR width 65,538: refused before any pixel memory
    int asked = 0;
    const PixelTarget target = [&asked](int, int) -> uint8_t* {
        ++asked;
        return nullptr;
    };
    std::string error;
    EXPECT_FALSE(DecodeImageInto(gif, sizeof(gif), target, error));
    EXPECT_EQ(error, "not a PNG or JPEG picture");
    EXPECT_FALSE(DecodeImageInto(huge.data(), huge.size(), target, error));
    EXPECT_EQ(asked, 0);
}

}  // namespace
