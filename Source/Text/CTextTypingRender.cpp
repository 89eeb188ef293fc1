// CTextTyping's pixel pass: the texture, the shadow or outline, the text.
#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

#include "Platform/CStopSignalBlock.h"
#include "Text/CTextTyping.h"
#include "Text/TextNumbers.h"

namespace Vaskel {

namespace {

// Devices refuse larger textures; asking for none saves a doomed call.
constexpr int kMaxTextureSize = 16384;

// Outline weights by the Manhattan distance of the sample, 0 to 6.
constexpr uint32_t kOutlineWeights[7] = {256, 240, 196, 128, 64, 32, 16};

uint8_t alphaAt(const uint8_t* pixels, int pitch, int x, int y)
{
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x) * 4 + 3];
}

}  // namespace

std::array<std::array<int, 2>, 4> CTextTyping::outlineBandRows(int height)
{
    std::array<std::array<int, 2>, 4> rows{};
    const int64_t h = std::max(height, 0);
    for (int b = 0; b < 4; ++b)
        rows[static_cast<size_t>(b)] = {static_cast<int>(b * h / 4), static_cast<int>((b + 1) * h / 4)};
    return rows;
}

// Each band reads only the shared copy and writes only its own rows' alpha
// bytes, so the bands run side by side without a lock.
void CTextTyping::outlineBand(const SOutlineBand& band)
{
    const int radius = std::min(band.radius, 3);
    const int rowPixels = band.pitch / 4;
    for (int y = band.firstRow; y < band.endRow; ++y) {
        uint8_t* row = band.destination + static_cast<size_t>(y) * static_cast<size_t>(band.pitch);
        const int top = std::max(-radius, -y);
        const int bottom = std::min(radius, band.height - 1 - y);
        for (int x = 0; x < rowPixels; ++x) {
            const int left = std::max(-radius, -x);
            const int right = std::min(radius, band.width - 1 - x);
            uint32_t sum = 0;
            for (int dy = top; dy <= bottom; ++dy) {
                const int rowDistance = dy < 0 ? -dy : dy;
                for (int dx = left; dx <= right; ++dx) {
                    const int distance = rowDistance + (dx < 0 ? -dx : dx);
                    sum += alphaAt(band.source, band.pitch, x + dx, y + dy) * kOutlineWeights[distance] / 256;
                }
            }
            if (sum >= 256) sum = 255;
            row[static_cast<size_t>(x) * 4 + 3] = static_cast<uint8_t>(sum * band.scale / 256);
        }
    }
}

void CTextTyping::fillTransparent(uint8_t* pixels, int pitch, int width, int height, uint32_t colour) const
{
    const uint32_t texel = colour & 0x00FFFFFFu;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            if (p[3] != 0) continue;
            p[0] = static_cast<uint8_t>(texel);
            p[1] = static_cast<uint8_t>(texel >> 8);
            p[2] = static_cast<uint8_t>(texel >> 16);
        }
    }
}

// Base glyphs first, then every ruby in run order; the faces clip.
void CTextTyping::drawAll(uint8_t* pixels, int pitch, int rows, int dx, int dy, uint32_t colour) const
{
    auto draw = [&](const STypingGlyph& glyph) {
        if (!glyph.face) return;
        const int x = static_cast<int>(std::clamp<int64_t>(int64_t{glyph.record.x} + dx,
                                                           -kCoordinateLimit * 4LL, kCoordinateLimit * 4LL));
        const int y = static_cast<int>(std::clamp<int64_t>(int64_t{glyph.record.y} + dy,
                                                           -kCoordinateLimit * 4LL, kCoordinateLimit * 4LL));
        glyph.face->DrawGlyph(glyph.record, pixels, x, y, pitch, rows, colour);
    };
    for (const STypingGlyph& glyph : context.glyphs) draw(glyph);
    for (const STypingRubyRun& run : context.rubyRuns)
        for (const STypingGlyph& glyph : run.rubyGlyphs) draw(glyph);
}

// The outline widens and softens the shadow's alpha in four row bands, each
// an asynchronous task over a copy of the pixels; all four are joined here.
void CTextTyping::drawOutline(uint8_t* pixels, int pitch, int width, int height) const
{
    const std::vector<uint8_t> copy(pixels,
                                    pixels + static_cast<size_t>(pitch) * static_cast<size_t>(height));
    std::vector<std::future<void>> bands;
    for (const auto& [first, end] : outlineBandRows(height)) {
        const SOutlineBand band{context.shadowOffsetX,
                                context.shadowAlpha >> 24,
                                first,
                                end,
                                pixels,
                                pitch,
                                copy.data(),
                                width,
                                height};
        // The band's thread holds the ending signals back: the thread that
        // makes and renames new files takes them.
        const Platform::CStopSignalBlock heldFromBand;
        bands.push_back(std::async(std::launch::async, [band] { outlineBand(band); }));
    }
    for (std::future<void>& band : bands) band.get();
}

Vurne::ITexture* CTextTyping::renderToTexture()
{
    STextTypingContext& ctx = context;
    const int width = ctx.textureWidth > 0 ? ctx.textureWidth : ctx.maxX;
    const int height = ctx.textureHeight > 0 ? ctx.textureHeight : ctx.maxY;
    if (ctx.typingType == 2) {
        auto shift = [width](STypingGlyph& glyph) {
            glyph.record.x = static_cast<int32_t>(
                std::clamp<int64_t>(int64_t{glyph.record.x} + width, INT32_MIN / 2, INT32_MAX / 2));
        };
        for (STypingGlyph& glyph : ctx.glyphs) shift(glyph);
        for (STypingRubyRun& run : ctx.rubyRuns)
            for (STypingGlyph& glyph : run.rubyGlyphs) shift(glyph);
    }
    // An empty size (a failed layout without margins) or one the device
    // cannot make gives no texture rather than an unusable one.
    if (!m_device || width <= 0 || height <= 0 || width > kMaxTextureSize || height > kMaxTextureSize)
        return nullptr;
    Vurne::ITexture* texture = m_device->CreateDynamicTexture(width, height);
    if (!texture) return nullptr;
    if (texture->Lock(6, 0) < 0) return texture;
    uint8_t* pixels = texture->GetData();
    const int pitch = texture->GetPitch();
    const int rows = texture->GetSize()[1];
    if (!pixels || pitch < width * 4 || rows < height) {
        texture->Unlock();
        return texture;
    }
    std::memset(pixels, 0, static_cast<size_t>(rows) * static_cast<size_t>(pitch));

    if (ctx.shadowType != 0) {
        fillTransparent(pixels, pitch, width, height, ctx.shadowColor);
        uint32_t colour = (ctx.shadowColor & 0x00FFFFFFu) + (ctx.shadowAlpha & 0xFF000000u);
        int dx = ctx.shadowOffsetX, dy = ctx.shadowOffsetY;
        if (ctx.shadowType == 15) {
            colour |= 0xFF000000u;
            dx = dy = 0;
        }
        drawAll(pixels, pitch, height, dx, dy, colour);
        if (ctx.shadowType == 15) drawOutline(pixels, pitch, width, height);
    }
    fillTransparent(pixels, pitch, width, height, ctx.fontColor);
    drawAll(pixels, pitch, height, 0, 0, ctx.fontColor | 0xFF000000u);
    fillTransparent(pixels, pitch, width, height, ctx.shadowColor);
    texture->Unlock();
    return texture;
}

}  // namespace Vaskel
