/*
 * Decodes the common kind of PNG, 8-bit RGB or RGBA without interlacing or extra chunks, and
 * leaves the rest to the caller by answering NotPlain. DecodePlainPng gathers the IDAT bodies with
 * ReadChunks, inflates them into one block of filtered rows, checks the filter bytes, and only
 * then asks the target for pixels. WriteRows undoes the filters and widens RGB to RGBA. Since
 * NotPlain is not returned once the target has been called, a fallback decoder can call it afresh.
 */
#include "Image/PlainPngDecoder.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "ByteIO/CByteReader.h"
#include "Util/PixelMemory.h"

namespace Vurne {

namespace {

constexpr size_t kSignatureSize = 8;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;  // the largest the format allows
constexpr uint8_t kColourRgb = 2;
constexpr uint8_t kColourRgba = 6;
constexpr uint8_t kLastFilter = 4;  // Paeth

struct SHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;  // 3 or 4
};

// PNG stores its integers big-endian; the byte reader reads little-endian.
bool ReadBigEndian(ByteIO::CByteReader& reader, uint32_t& value)
{
    const uint32_t little = reader.u32();
    // A width of 640 is stored as 00 00 02 80, read as 0x80020000 and swapped to 0x280. The swap
    // assumes nothing about success; callers go by the result.
    value = __builtin_bswap32(little);
    return reader.ok();
}

bool SizeAccepted(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= static_cast<uint32_t>(kMaxImageSide) &&
           height <= static_cast<uint32_t>(kMaxImageSide);
}

bool ReadHeader(std::span<const uint8_t> body, SHeader& header)
{
    ByteIO::CByteReader reader(body);
    uint32_t width = 0;
    uint32_t height = 0;
    // The body is two 4-byte sizes and five single bytes, 13 in all.
    if (body.size() != 13 || !ReadBigEndian(reader, width) || !ReadBigEndian(reader, height)) return false;
    const uint8_t depth = reader.u8();
    const uint8_t colour = reader.u8();
    const uint8_t compression = reader.u8();
    const uint8_t filter = reader.u8();
    const uint8_t interlace = reader.u8();
    // A false result here does not mean a broken file: palette, grey, 16-bit and interlaced
    // pictures also end up as NotPlain.
    if (!reader.ok() || depth != 8 || (colour != kColourRgb && colour != kColourRgba) || compression != 0 ||
        filter != 0 || interlace != 0 || !SizeAccepted(width, height))
        return false;
    header.width = width;
    header.height = height;
    header.channels = colour == kColourRgba ? 4 : 3;
    return true;
}

// Walks the chunks: true when they are exactly IHDR, IDAT ones and IEND,
// each with its CRC right; the IDAT bodies are gathered in order.
bool ReadChunks(const uint8_t* data, size_t size, SHeader& header,
                std::vector<std::span<const uint8_t>>& idat)
{
    ByteIO::CByteReader reader(data + kSignatureSize, size - kSignatureSize);
    bool headerRead = false;
    for (;;) {
        uint32_t length = 0;
        if (!ReadBigEndian(reader, length) || length > kMaxChunkLength) return false;
        // The length counts the body only, while the CRC covers type and body, so both are viewed
        // together: an IHDR of length 13 takes 17 bytes.
        const std::span<const uint8_t> typeAndBody = reader.view(size_t{4} + length);
        uint32_t crc = 0;
        // ReadBigEndian reports the reader's state first, so the CRC is computed only when the
        // reads so far succeeded.
        if (!ReadBigEndian(reader, crc) || libdeflate_crc32(0, typeAndBody.data(), typeAndBody.size()) != crc)
            return false;
        const std::span<const uint8_t> body = typeAndBody.subspan(4);
        const auto is = [&typeAndBody](const char* type) {
            return std::memcmp(typeAndBody.data(), type, 4) == 0;
        };
        if (!headerRead) {
            if (!is("IHDR") || !ReadHeader(body, header)) return false;
            headerRead = true;
        } else if (is("IDAT")) {
            idat.push_back(body);
        } else if (is("IEND")) {
            // The walk ends here, and bytes after IEND are not looked at.
            return !idat.empty() && length == 0;
        } else {
            return false;  // any other chunk may change the pixels: libpng knows them all
        }
    }
}

// Owns one block for the length of a decode. memory may be null after construction, so it is
// tested before use; copying is deleted because two owners would free the same block.
struct SPixelBlock {
    explicit SPixelBlock(size_t bytes)
        : size(bytes), memory(static_cast<uint8_t*>(AllocateZeroedPixels(bytes)))
    {
    }
    ~SPixelBlock() { FreeZeroedPixels(memory, size); }
    SPixelBlock(const SPixelBlock&) = delete;
    SPixelBlock& operator=(const SPixelBlock&) = delete;
    size_t size;
    uint8_t* memory;
};

// Inflates the image data to exactly `rows.size` bytes, every byte of it
// used. The stream must declare the 32 KiB window: libpng holds a stream to
// the window it declares, which this inflater does not check.
bool Inflate(const std::vector<std::span<const uint8_t>>& idat, SPixelBlock& rows)
{
    // Declared outside the branch because stream may point into it until inflating ends. A single
    // IDAT is used in place, without a copy.
    std::vector<uint8_t> joined;
    std::span<const uint8_t> stream = idat.front();
    if (idat.size() > 1) {
        for (const std::span<const uint8_t> part : idat)
            joined.insert(joined.end(), part.begin(), part.end());
        stream = joined;
    }
    // The low four bits, 8, name deflate; the high four, 7, give a window of 2 to the power 7 + 8,
    // or 32768 bytes.
    if (stream.empty() || stream[0] != 0x78) return false;
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!inflater) return false;
    size_t used = 0;
    size_t made = 0;
    // Given a place for the output count, libdeflate also succeeds on output shorter than the
    // buffer, so made is compared. Comparing used refuses bytes left over after the stream.
    return libdeflate_zlib_decompress_ex(inflater.get(), stream.data(), stream.size(), rows.memory, rows.size,
                                         &used, &made) == LIBDEFLATE_SUCCESS &&
           used == stream.size() && made == rows.size;
}

// Picks the neighbour nearest to left + up - upLeft, with ties going to left, then up. For 100, 90
// and 80 the estimate is 110, the distances are 10, 20 and 30, and left wins.
uint8_t Paeth(uint8_t left, uint8_t up, uint8_t upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = estimate > left ? estimate - left : left - estimate;
    const int toUp = estimate > up ? estimate - up : up - estimate;
    const int toUpLeft = estimate > upLeft ? estimate - upLeft : upLeft - estimate;
    if (toLeft <= toUp && toLeft <= toUpLeft) return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// Undoes one row's filter into out; prior is the row above, unfiltered
// (all zero above the first row).
void Unfilter(uint8_t filter, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t length,
              int stride)
{
    // Filters work on bytes one pixel apart. The first pixel has no left neighbour, so 0 stands in
    // for it.
    const size_t step = static_cast<size_t>(stride);
    switch (filter) {
        case 0:
            std::memcpy(out, in, length);
            break;
        case 1:
            for (size_t i = 0; i < length; ++i)
                out[i] = static_cast<uint8_t>(in[i] + (i >= step ? out[i - step] : 0));
            break;
        case 2:
            for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(in[i] + prior[i]);
            break;
        case 3:
            // The sum is formed as int before halving, so 255 and 255 average to 255 instead of
            // wrapping.
            for (size_t i = 0; i < length; ++i)
                out[i] = static_cast<uint8_t>(in[i] + (((i >= step ? out[i - step] : 0) + prior[i]) >> 1));
            break;
        // This is Paeth alone, as DecodePlainPng has already refused filter bytes above 4.
        default:
            for (size_t i = 0; i < length; ++i)
                out[i] = static_cast<uint8_t>(
                    in[i] + Paeth(i >= step ? out[i - step] : 0, prior[i], i >= step ? prior[i - step] : 0));
            break;
    }
}

void WriteRows(const SHeader& header, const uint8_t* rows, uint8_t* pixels)
{
    const size_t rowBytes = static_cast<size_t>(header.width) * header.channels;
    const size_t pitch = static_cast<size_t>(header.width) * 4;
    std::vector<uint8_t> zeros(rowBytes, 0);
    if (header.channels == 4) {
        for (uint32_t y = 0; y < header.height; ++y) {
            // Each stored row has its filter byte in front, hence the + 1.
            const uint8_t* in = rows + y * (rowBytes + 1);
            uint8_t* out = pixels + y * pitch;
            // RGBA rows have the target's own layout, so they are unfiltered straight into it and
            // the row just written serves as prior. The target memory is therefore read as well as
            // written.
            Unfilter(in[0], in + 1, y == 0 ? zeros.data() : out - pitch, out, rowBytes, 4);
        }
        return;
    }
    // RGB filters refer to 3-byte pixels, so rows are rebuilt in these two buffers before alpha is
    // added; swapping them makes the finished row the next prior.
    std::vector<uint8_t> prior(zeros);
    std::vector<uint8_t> current(rowBytes);
    for (uint32_t y = 0; y < header.height; ++y) {
        const uint8_t* in = rows + y * (rowBytes + 1);
        Unfilter(in[0], in + 1, prior.data(), current.data(), rowBytes, 3);
        uint8_t* out = pixels + y * pitch;
        for (uint32_t x = 0; x < header.width; ++x) {
            std::memcpy(out + x * 4, current.data() + x * 3, 3);
            out[x * 4 + 3] = 0xFF;
        }
        prior.swap(current);
    }
}

}  // namespace

EPlainPng DecodePlainPng(const uint8_t* data, size_t size, const PixelTarget& target)
{
    SHeader header;
    std::vector<std::span<const uint8_t>> idat;
    // The size test comes first because ReadChunks subtracts the signature length. The signature
    // bytes are skipped, not compared.
    if (size < kSignatureSize || !ReadChunks(data, size, header, idat)) return EPlainPng::NotPlain;
    const size_t rowBytes = static_cast<size_t>(header.width) * header.channels;
    // A 2 x 2 RGB picture needs (6 + 1) * 2 = 14 bytes.
    SPixelBlock rows((rowBytes + 1) * header.height);
    if (rows.memory == nullptr || !Inflate(idat, rows)) return EPlainPng::NotPlain;
    // Checked for the whole picture before the target is called, so a bad filter byte in the last
    // row cannot leave pixels half written.
    for (uint32_t y = 0; y < header.height; ++y)
        if (rows.memory[y * (rowBytes + 1)] > kLastFilter) return EPlainPng::NotPlain;
    uint8_t* pixels = target(static_cast<int>(header.width), static_cast<int>(header.height));
    if (pixels == nullptr) return EPlainPng::NoMemory;
    WriteRows(header, rows.memory, pixels);
    return EPlainPng::Decoded;
}

}  // namespace Vurne
