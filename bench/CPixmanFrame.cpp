/*
 * Composes a fixed scene with pixman and times it. The constructor makes the pictures once,
 * premultiplied, and works out the emblem's rotation and bounding box; render then only composites
 * them, back to front, onto one destination image. Since render begins by overwriting the whole
 * destination, it can be repeated on the same object with the same result. The timing function
 * relies on that and builds its own frame outside the measured span.
 */
#include "CPixmanFrame.h"

#include <chrono>

#include "TypicalFramePictures.h"

namespace Bench {

namespace {

// Builds a pixman image from straight-alpha colours. Pixman allocates the pixels and frees them
// with the image, so the caller owes one unref.
template <class Fn>
pixman_image_t* Picture(int w, int h, Fn colourAt)
{
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0);
    uint32_t* bits = pixman_image_get_data(image);
    // The stride comes in bytes and is turned into 32-bit words to step between rows.
    const int stride = pixman_image_get_stride(image) / 4;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colourAt(x, y), a = c >> 24;
            uint32_t premultiplied = a << 24;
            // Pixman's operators expect premultiplied colour. Adding 127 rounds the division to
            // nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            for (int k = 0; k < 3; ++k) premultiplied |= (((c >> (8 * k)) & 255) * a + 127) / 255 << (8 * k);
            bits[y * stride + x] = premultiplied;
        }
    }
    return image;
}

}  // namespace

CPixmanFrame::CPixmanFrame(int w, int h) : width(w), height(h)
{
    const int cw = w / 2, ch = h * 4 / 5;
    destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, 0);
    background = Picture(w, h, BackgroundTexel);
    character = Picture(cw, ch, CharacterTexel(cw, ch));
    window = Picture(w, h * 3 / 10, WindowTexel);
    glyphs = Picture(256, 256, GlyphTexel);
    emblem = Picture(300, 300, EmblemTexel);
    pixman_image_set_filter(emblem, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Pixman colours have 16 bits per channel, so 0xE0E0 is the 8-bit alpha 0xE0 (224 of 255).
    // Used as a mask, it scales the emblem's opacity.
    const pixman_color_t emblemAlpha = {0, 0, 0, 0xE0E0};
    emblemMask = pixman_image_create_solid_fill(&emblemAlpha);
    const pixman_color_t halfBlack = {0, 0, 0, 0x8080};
    fade = pixman_image_create_solid_fill(&halfBlack);
    PlaceEmblem(w * 0.6f, h * 0.2f, 300 * 1.3f, 15);
}

CPixmanFrame::~CPixmanFrame()
{
    for (pixman_image_t* image :
         {destination, background, character, window, glyphs, emblem, emblemMask, fade})
        pixman_image_unref(image);
}

void CPixmanFrame::render()
{
    const pixman_color_t black = {0, 0, 0, 0xFFFF};
    const pixman_rectangle16_t all = {0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, destination, &black, 1, &all);
    Over(PIXMAN_OP_SRC, background, 0, 0, 0, 0, width, height);
    const int cw = width / 2, ch = height * 4 / 5;
    // At 1280 wide the three start at x = 64, 345 and 627, each 640 wide, so they overlap and are
    // blended over one another.
    for (int i = 0; i < 3; ++i)
        Over(PIXMAN_OP_OVER, character, 0, 0, static_cast<int>(width * (0.05f + 0.22f * i)),
             static_cast<int>(height * 0.1f), cw, ch);
    Over(PIXMAN_OP_OVER, window, 0, 0, 0, static_cast<int>(height * 0.7f), width, height * 3 / 10);
    // Six rows of 50 glyphs, each a 24 x 24 piece of a 32-texel cell in the 256 x 256 atlas. Glyph
    // 10 takes the cell at (192, 192) and lands at (213, 518) in a 1280 x 720 frame.
    for (int i = 0; i < 300; ++i) {
        const int x = static_cast<int>(40.0f + (i % 50) * 26.0f * width / 1920.0f);
        const int y = static_cast<int>(height * 0.72f + (i / 50) * 28.0f * height / 1080.0f);
        Over(PIXMAN_OP_OVER, glyphs, ((i * 7) % 8) * 32, ((i * 3) % 8) * 32, x, y, 24, 24);
    }
    // The source origin equals the destination corner, so that the emblem's transform is fed
    // screen coordinates, as PlaceEmblem sets it up.
    pixman_image_composite32(PIXMAN_OP_OVER, emblem, emblemMask, destination, emblemBox[0], emblemBox[1], 0,
                             0, emblemBox[0], emblemBox[1], emblemBox[2], emblemBox[3]);
    pixman_image_composite32(PIXMAN_OP_OVER, fade, nullptr, destination, 0, 0, 0, 0, 0, 0, width, height);
}

void CPixmanFrame::Over(pixman_op_t op, pixman_image_t* source, int sx, int sy, int dx, int dy, int w, int h)
{
    pixman_image_composite32(op, source, nullptr, destination, sx, sy, 0, 0, dx, dy, w, h);
}

// A square of side `size` with its corner at (x, y), turned by `degrees`
// about its centre: the transform takes screen points to emblem texels.
void CPixmanFrame::PlaceEmblem(float x, float y, float size, float degrees)
{
    const double a = degrees * 0.017453292, scale = 300.0 / size;
    const double cx = x + size * 0.5, cy = y + size * 0.5;
    const double m00 = std::cos(a) * scale, m01 = std::sin(a) * scale;
    const double m10 = -std::sin(a) * scale, m11 = std::cos(a) * scale;
    // The last column moves the square's centre (cx, cy) onto texel (150, 150), the middle of the
    // 300 x 300 emblem.
    pixman_transform_t t = {{{pixman_double_to_fixed(m00), pixman_double_to_fixed(m01),
                              pixman_double_to_fixed(150.0 - m00 * cx - m01 * cy)},
                             {pixman_double_to_fixed(m10), pixman_double_to_fixed(m11),
                              pixman_double_to_fixed(150.0 - m10 * cx - m11 * cy)},
                             {0, 0, pixman_fixed_1}}};
    pixman_image_set_transform(emblem, &t);
    // Half the side of the upright box around the turned square; the formula holds for 0 to 90
    // degrees. A side of 390 at 15 degrees gives 238.8, hence a box 478 wide.
    const double half = size * 0.5 * (std::cos(a) + std::sin(a));
    emblemBox[0] = static_cast<int>(cx - half);
    emblemBox[1] = static_cast<int>(cy - half);
    emblemBox[2] = emblemBox[3] = static_cast<int>(2 * half) + 1;
}

double CPixmanFrame::MillisecondsPerFrame(int frames)
{
    CPixmanFrame frame(1280, 720);
    frame.render();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame.render();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
    // The frame count is the divisor, so it must be above zero.
    return spent.count() / frames;
}

}  // namespace Bench
