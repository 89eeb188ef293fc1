#include "Vurne/ImageCodec.h"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "Image/PlainPngDecoder.h"

namespace Vurne {

namespace {

bool IsPng(const uint8_t* data, size_t size)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

bool IsJpeg(const uint8_t* data, size_t size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool SizeAccepted(long width, long height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back into DecodeJpegRows. Only plain C data lives between the
// setjmp and the jump, so nothing needs unwinding.
struct SJpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info)
{
    SJpegError* error = reinterpret_cast<SJpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    longjmp(error->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Decodes into the memory the target gives once the size is known; returns
// 0 on success, 1 on a library error, 2 on a refused size, 3 when the target
// has no memory.
int DecodeJpegRows(const uint8_t* data, size_t size, SJpegError& error, const PixelTarget& target)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof(info));
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    error.message[0] = 0;
    // Set before the jump point and read after a jump: volatile keeps it.
    uint8_t* volatile pixels = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Refused before starting: a progressive picture's start clears a
    // coefficient buffer for the whole frame that its header claims.
    if (!SizeAccepted(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return 2;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (!SizeAccepted(info.output_width, info.output_height) || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return 2;
    }
    pixels = target(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&info);
        return 3;
    }
    const size_t pitch = static_cast<size_t>(info.output_width) * 4;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + pitch * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

// A target that sizes an SImage's own pixels; null when they cannot be had.
PixelTarget ImageTarget(SImage& image)
{
    return [&image](int width, int height) -> uint8_t* {
        try {
            image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        image.width = width;
        image.height = height;
        return image.rgba.data();
    };
}

bool DecodePngInto(const uint8_t* data, size_t size, const PixelTarget& target, std::string& error)
{
    switch (DecodePlainPng(data, size, target)) {
        case EPlainPng::Decoded:
            return true;
        case EPlainPng::NoMemory:
            error = "out of memory";
            return false;
        case EPlainPng::NotPlain:
            break;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = std::string("PNG: ") + image.message;
        return false;
    }
    if (!SizeAccepted(image.width, image.height)) {
        png_image_free(&image);
        error = "PNG: image size refused";
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    uint8_t* pixels = target(static_cast<int>(image.width), static_cast<int>(image.height));
    if (pixels == nullptr) {
        png_image_free(&image);
        error = "out of memory";
        return false;
    }
    if (!png_image_finish_read(&image, nullptr, pixels, 0, nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool DecodeJpegInto(const uint8_t* data, size_t size, const PixelTarget& target, std::string& error)
{
    SJpegError jpegError;
    switch (DecodeJpegRows(data, size, jpegError, target)) {
        case 0:
            return true;
        case 1:
            error = std::string("JPEG: ") + jpegError.message;
            return false;
        case 2:
            error = "JPEG: image size refused";
            return false;
        default:
            error = "out of memory";
            return false;
    }
}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void OnPngFlush(png_structp) {}

}  // namespace

bool DecodeImageInto(const uint8_t* data, size_t size, const PixelTarget& target, std::string& error)
{
    if (data == nullptr || size == 0) {
        error = "empty image file";
        return false;
    }
    if (IsPng(data, size)) return DecodePngInto(data, size, target, error);
    if (IsJpeg(data, size)) return DecodeJpegInto(data, size, target, error);
    error = "not a PNG or JPEG picture";
    return false;
}

// The picture decodes into a new SImage, which replaces out only on success.
bool DecodeImage(const uint8_t* data, size_t size, SImage& out, std::string& error)
{
    SImage image;
    if (!DecodeImageInto(data, size, ImageTarget(image), error)) return false;
    out = std::move(image);
    return true;
}

bool EncodePng(const uint8_t* rgba, int width, int height, int pitch, std::vector<uint8_t>& out)
{
    if (rgba == nullptr || width <= 0 || height <= 0 || pitch < width * 4) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    out.clear();
    // libpng reports errors by jumping here; only trivially destructible
    // locals are live between the setjmp and the writes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, OnPngWrite, OnPngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(pitch) * y));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace Vurne
