// Per-pixel effects that move the sample point or sample several times,
// applied before the texel is combined with the corner colour. Coordinates
// are texels; centres, radii and the page geometry are texture UVs (0..1);
// powers are texels (pixels when the sprite is drawn one texel per pixel).
// Offsets are added to the 16.16 sample point, so an offset of exactly 0
// leaves it untouched. Each effect is appended only when it is not neutral.
//
//   displacement map  offset = ((R - 128) / 128, (G - 128) / 128) x 16 x A / 255 from the map
//                     texel at the pixel (the map stretched over the target)
//   ripple            offset = radial unit vector x power x sin(2 pi (frequency x d + phase)),
//                     d = distance from the centre in UV                   neutral power 0
//   raster            rows across direction (cos r, sin r), r = rotate degrees:
//                     offset = (cos r, sin r) x power x sin(2 pi (frequency x w + phase)),
//                     w = -u sin r + v cos r                                 neutral power 0
//   lens              inside radius R around the centre: p = c + (p - c) / (1 + power x (1 - (d/R)^2))
//                                                                            neutral power 0 or R <= 0
//   page turn         the page curls over a cylinder of radius `radius` whose axis lies across
//                     the direction d; the fold line moves from the page's edge in direction d
//                     by move x (page extent + radius). Past the fold a pixel shows the front
//                     of the page on the cylinder, or its back (the back colour mixed over the
//                     texel by its alpha, or the back texture), or nothing once rolled away;
//                     before the fold the rolled-over part lies flat on top, back up.
//                                                                            neutral move 0
//   radial blur       8 taps from the pixel towards the centre, spread over `power` texels
//   directional blur  8 taps centred on the pixel along the direction, spread over `power` texels
//                     (both: the taps combine both offsets). Tap i (0..7) lies at
//                     p + first + i x step in 16.16, first = fixed(-d x directional / 2),
//                     step = fixed((r x radial + d x directional) / 7), r and d unit vectors;
//                     each tap is the texel containing it (point taps: eight of them already
//                     filter), the average (sum + 4) / 8 per channel, in integers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Render/PixelMath.h"
#include "Render/PortableMath.h"
#include "Render/SpanPipeline.h"
#include "Vurne/IDrawObject.h"

namespace Vurne {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
constexpr float kFixedToFloat = 1.0f / 65536.0f;

inline void AddOffset(SSpan& span, int k, float ox, float oy)
{
    span.s[k] += ToFixed16(ox);
    span.t[k] += ToFixed16(oy);
}

// The offset of one map channel byte at one map alpha byte, in 16.16: the
// same float expression for every texel, so it is worked out once for all
// 256 x 256 pairs. A map mostly holds one alpha, so one 1 KiB row is hot.
class CDisplacementOffsets {
public:
    CDisplacementOffsets() : m_offsets(256 * 256)
    {
        for (int alpha = 0; alpha < 256; ++alpha) {
            const float strength = 16.0f / 128.0f * static_cast<float>(alpha) / 255.0f;
            for (int channel = 0; channel < 256; ++channel)
                m_offsets[alpha * 256 + channel] = ToFixed16(static_cast<float>(channel - 128) * strength);
        }
    }
    const int32_t* row(uint8_t alpha) const { return m_offsets.data() + alpha * 256; }

private:
    std::vector<int32_t> m_offsets;
};

const CDisplacementOffsets& DisplacementOffsets()
{
    static const CDisplacementOffsets offsets;
    return offsets;
}

// Map column of each lane: target pixel x scaled to the map width, clamped.
// The quotient is stepped with its remainder instead of divided per pixel;
// a span left of the target (never drawn, but cheap to keep exact) divides.
void DisplacementColumns(const SSpan& span, int mapWidth, int targetWidth, int* columns)
{
    if (span.x < 0) {
        for (int k = 0; k < span.count; ++k)
            columns[k] = std::clamp(
                static_cast<int>(static_cast<int64_t>(span.x + k) * mapWidth / targetWidth), 0, mapWidth - 1);
        return;
    }
    const int64_t first = static_cast<int64_t>(span.x) * mapWidth;
    int64_t quotient = first / targetWidth, remainder = first % targetWidth;
    const int64_t stepQuotient = mapWidth / targetWidth, stepRemainder = mapWidth % targetWidth;
    for (int k = 0; k < span.count; ++k) {
        columns[k] = static_cast<int>(std::min<int64_t>(quotient, mapWidth - 1));
        quotient += stepQuotient;
        remainder += stepRemainder;
        if (remainder >= targetWidth) {
            remainder -= targetWidth;
            ++quotient;
        }
    }
}

void Displacement(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const STextureView& map = st.displacement;
    const int my = std::clamp(static_cast<int>(static_cast<int64_t>(span.y) * map.height / st.targetHeight),
                              0, map.height - 1);
    const uint8_t* mapRow = map.pixels + static_cast<size_t>(my) * map.width * 4;
    const CDisplacementOffsets& offsets = DisplacementOffsets();
    int columns[kSpan];
    DisplacementColumns(span, map.width, st.targetWidth, columns);
    for (int k = 0; k < span.count; ++k) {
        const uint8_t* texel = mapRow + static_cast<size_t>(columns[k]) * 4;
        const int32_t* row = offsets.row(texel[3]);
        span.s[k] += row[texel[0]];
        span.t[k] += row[texel[1]];
    }
}

// Texel (s, t) clamped to the texture, as the point sampler addresses it.
inline const uint8_t* ClampedTexel(const STextureView& view, int32_t s, int32_t t)
{
    const int ix = std::clamp(s >> 16, 0, view.width - 1);
    const int iy = std::clamp(t >> 16, 0, view.height - 1);
    return view.pixels + (static_cast<size_t>(iy) * view.width + ix) * 4;
}

void Ripple(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const SWarpEffects& w = st.warp;
    const float tw = static_cast<float>(st.texture.width), th = static_cast<float>(st.texture.height);
    const float cx = w.rippleCentre[0] * tw, cy = w.rippleCentre[1] * th;
    for (int k = 0; k < span.count; ++k) {
        const float dx = static_cast<float>(span.s[k]) * kFixedToFloat - cx;
        const float dy = static_cast<float>(span.t[k]) * kFixedToFloat - cy;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0.0f)) continue;
        const float d = std::sqrt((dx / tw) * (dx / tw) + (dy / th) * (dy / th));
        const float amount =
            w.ripplePower * PortableMath::Sin(kTwoPi * (w.rippleFrequency * d + w.ripplePhase));
        AddOffset(span, k, dx / length * amount, dy / length * amount);
    }
}

void Raster(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const SWarpEffects& w = st.warp;
    const float tw = static_cast<float>(st.texture.width), th = static_cast<float>(st.texture.height);
    const float angle = w.rasterRotate * 0.017453292f;
    const float c = PortableMath::Cos(angle), s = PortableMath::Sin(angle);
    for (int k = 0; k < span.count; ++k) {
        const float u = static_cast<float>(span.s[k]) * kFixedToFloat / tw;
        const float v = static_cast<float>(span.t[k]) * kFixedToFloat / th;
        const float across = -u * s + v * c;
        const float amount =
            w.rasterPower * PortableMath::Sin(kTwoPi * (w.rasterFrequency * across + w.rasterPhase));
        AddOffset(span, k, c * amount, s * amount);
    }
}

void Lens(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const SWarpEffects& w = st.warp;
    const float tw = static_cast<float>(st.texture.width), th = static_cast<float>(st.texture.height);
    const float cx = w.lensCentre[0] * tw, cy = w.lensCentre[1] * th;
    for (int k = 0; k < span.count; ++k) {
        const float dx = static_cast<float>(span.s[k]) * kFixedToFloat - cx;
        const float dy = static_cast<float>(span.t[k]) * kFixedToFloat - cy;
        const float d = std::sqrt((dx / tw) * (dx / tw) + (dy / th) * (dy / th)) / w.lensRadius;
        if (!(d < 1.0f)) continue;
        const float factor = 1.0f / std::max(0.05f, 1.0f + w.lensPower * (1.0f - d * d));
        AddOffset(span, k, dx * (factor - 1.0f), dy * (factor - 1.0f));
    }
}

// Page geometry along the unit direction d, in UV units: a = u d.x + v d.y.
struct SPageGeometry {
    float dx, dy, first, last, fold, radius;
};

SPageGeometry PageGeometry(const SWarpEffects& w)
{
    SPageGeometry g;
    float dx = w.pageDirection[0], dy = w.pageDirection[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    } else {
        dx = 0.0f;
        dy = 1.0f;
    }
    g.dx = dx;
    g.dy = dy;
    const float corners[4] = {0.0f, dx, dy, dx + dy};
    g.first = *std::min_element(corners, corners + 4);
    g.last = *std::max_element(corners, corners + 4);
    g.radius = std::max(w.pageRadius, 1e-4f);
    g.fold = g.last - std::clamp(w.pageMove, 0.0f, 1.0f) * (g.last - g.first + g.radius);
    return g;
}

void PageWarp(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const float tw = static_cast<float>(st.texture.width), th = static_cast<float>(st.texture.height);
    const SPageGeometry g = PageGeometry(st.warp);
    for (int k = 0; k < span.count; ++k) {
        const float u = static_cast<float>(span.s[k]) * kFixedToFloat / tw;
        const float v = static_cast<float>(span.t[k]) * kFixedToFloat / th;
        const float a = u * g.dx + v * g.dy;
        const float past = a - g.fold;
        float source = a;
        uint8_t face = 0;
        if (past < 0.0f) {
            const float flatBack = g.fold + kPi * g.radius - past;
            if (flatBack <= g.last) {
                source = flatBack;
                face = 1;
            }
        } else if (past < g.radius) {
            const float theta = PortableMath::Asin(past / g.radius);
            const float back = g.fold + g.radius * (kPi - theta);
            const float front = g.fold + g.radius * theta;
            if (back <= g.last) {
                source = back;
                face = 1;
            } else if (front <= g.last) {
                source = front;
            } else {
                face = 2;
            }
        } else {
            face = 2;
        }
        span.page[k] = face;
        if (source != a) AddOffset(span, k, g.dx * (source - a) * tw, g.dy * (source - a) * th);
    }
}

void PageShade(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const float* back = st.warp.pageBackColour;
    const STextureView& backTexture = st.pageBack;
    for (int k = 0; k < span.count; ++k) {
        if (span.page[k] == 2) {
            span.r[k] = span.g[k] = span.b[k] = span.a[k] = 0;
        } else if (span.page[k] == 1) {
            if (!backTexture.empty()) {
                const int64_t bx =
                    (static_cast<int64_t>(span.s[k]) * backTexture.width / st.texture.width) >> 16;
                const int64_t by =
                    (static_cast<int64_t>(span.t[k]) * backTexture.height / st.texture.height) >> 16;
                const int x = static_cast<int>(std::clamp<int64_t>(bx, 0, backTexture.width - 1));
                const int y = static_cast<int>(std::clamp<int64_t>(by, 0, backTexture.height - 1));
                const uint8_t* p = backTexture.pixels + (static_cast<size_t>(y) * backTexture.width + x) * 4;
                span.r[k] = p[0];
                span.g[k] = p[1];
                span.b[k] = p[2];
                span.a[k] = p[3];
            } else {
                const float mix = std::clamp(back[3], 0.0f, 1.0f);
                uint16_t* lanes[3] = {span.r, span.g, span.b};
                for (int c = 0; c < 3; ++c) {
                    const float texel = static_cast<float>(lanes[c][k]);
                    lanes[c][k] = ToByte(texel + (std::clamp(back[c], 0.0f, 1.0f) * 255.0f - texel) * mix);
                }
            }
        }
    }
}

// Sum of the eight point taps of one pixel, red/blue and green/alpha in
// 16-bit fields (8 x 255 fits), the tap line wholly inside the texture.
inline void SumTapsInside(const STextureView& view, int32_t s, int32_t t, int32_t ds, int32_t dt,
                          uint32_t& rb, uint32_t& ga)
{
    const size_t pitch = static_cast<size_t>(view.width) * 4;
    for (int tap = 0; tap < 8; ++tap) {
        const int32_t ts = s + tap * ds, tt = t + tap * dt;
        uint32_t word;
        std::memcpy(&word,
                    view.pixels + static_cast<size_t>(tt >> 16) * pitch + static_cast<size_t>(ts >> 16) * 4,
                    4);
        rb += word & 0x00FF00FFu;
        ga += (word >> 8) & 0x00FF00FFu;
    }
}

// The same with the draw's address mode applied to every tap (positions in
// 64 bits and clamped, so a huge power cannot overflow).
inline void SumTapsAddressed(const STextureView& view, bool wrap, int64_t s, int64_t t, int64_t ds,
                             int64_t dt, uint32_t& rb, uint32_t& ga)
{
    constexpr int64_t kLimit = int64_t{1} << 30;
    for (int tap = 0; tap < 8; ++tap) {
        uint16_t texel[4];
        SampleTexel(view, wrap, false, static_cast<int32_t>(std::clamp(s + tap * ds, -kLimit, kLimit)),
                    static_cast<int32_t>(std::clamp(t + tap * dt, -kLimit, kLimit)), texel);
        rb += texel[0] | (static_cast<uint32_t>(texel[2]) << 16);
        ga += texel[1] | (static_cast<uint32_t>(texel[3]) << 16);
    }
}

inline bool TexelInside(const STextureView& view, int64_t s, int64_t t)
{
    return s >= 0 && t >= 0 && (s >> 16) < view.width && (t >> 16) < view.height;
}

void BlurSampler(SSpan& span, const SSpanInput& in)
{
    const SDrawSettings& st = *in.settings;
    const SWarpEffects& w = st.warp;
    const STextureView& view = st.texture;
    const float tw = static_cast<float>(view.width), th = static_cast<float>(view.height);
    float ddx = w.directionalDirection[0], ddy = w.directionalDirection[1];
    const float dlen = std::sqrt(ddx * ddx + ddy * ddy);
    const float directional = dlen > 0.0f ? w.directionalPower : 0.0f;
    if (dlen > 0.0f) {
        ddx /= dlen;
        ddy /= dlen;
    }
    const float cx = w.radialCentre[0] * tw, cy = w.radialCentre[1] * th;
    const float radialPower = w.radialPower;
    const int32_t firstS = ToFixed16(-ddx * directional * 0.5f),
                  firstT = ToFixed16(-ddy * directional * 0.5f);
    const float dirX = ddx * directional, dirY = ddy * directional;

    // The step of every lane's tap line first (float lanes the compiler
    // vectorises), then the taps in integers.
    alignas(32) int32_t stepS[kSpan], stepT[kSpan];
    for (int k = 0; k < span.count; ++k) {
        const float rx = cx - static_cast<float>(span.s[k]) * kFixedToFloat;
        const float ry = cy - static_cast<float>(span.t[k]) * kFixedToFloat;
        const float rlen = std::sqrt(rx * rx + ry * ry);
        const float scale = rlen > 0.0f ? radialPower / rlen : 0.0f;
        stepS[k] = ToFixed16((rx * scale + dirX) / 7.0f);
        stepT[k] = ToFixed16((ry * scale + dirY) / 7.0f);
    }
    for (int k = 0; k < span.count; ++k) {
        const int64_t s0 = static_cast<int64_t>(span.s[k]) + firstS,
                      t0 = static_cast<int64_t>(span.t[k]) + firstT;
        const int64_t s7 = s0 + 7 * static_cast<int64_t>(stepS[k]),
                      t7 = t0 + 7 * static_cast<int64_t>(stepT[k]);
        uint32_t rb = 0x00040004u, ga = 0x00040004u;  // + 4: the average of 8 rounds to nearest
        // The taps lie on a segment: both ends inside means all inside.
        if (TexelInside(view, s0, t0) && TexelInside(view, s7, t7)) {
            SumTapsInside(view, static_cast<int32_t>(s0), static_cast<int32_t>(t0), stepS[k], stepT[k], rb,
                          ga);
        } else {
            SumTapsAddressed(view, st.wrap, s0, t0, stepS[k], stepT[k], rb, ga);
        }
        span.r[k] = static_cast<uint16_t>((rb >> 3) & 0xFF);
        span.b[k] = static_cast<uint16_t>((rb >> 19) & 0xFF);
        span.g[k] = static_cast<uint16_t>((ga >> 3) & 0xFF);
        span.a[k] = static_cast<uint16_t>((ga >> 19) & 0xFF);
    }
}

}  // namespace

bool DisplacedCopyApplies(const SDrawSettings& st)
{
    const SWarpEffects& w = st.warp;
    return !st.displacement.empty() && !st.texture.empty() && !st.linearFilter && !st.wrap &&
           w.ripplePower == 0.0f && w.rasterPower == 0.0f && !(w.lensPower != 0.0f && w.lensRadius > 0.0f) &&
           w.pageMove == 0.0f && w.radialPower == 0.0f && w.directionalPower == 0.0f;
}

namespace {

// No map offset reaches 16 texels: |(channel - 128) / 128 x 16| < 16.
constexpr int32_t kMaxOffset = 16 << 16;

// The words of a span whose displaced texels all lie inside the texture,
// read through a map row that holds one texel per target pixel.
void DisplacedWordsInside(const uint8_t* map, const STextureView& view, int32_t s0, int32_t t0, int32_t stepS,
                          int32_t stepT, int count, uint32_t* words)
{
    const int32_t* offsets = DisplacementOffsets().row(0);
    const uint8_t* pixels = view.pixels;
    const size_t pitch = static_cast<size_t>(view.width);
    for (int k = 0; k < count; ++k, map += 4) {
        const int32_t* row = offsets + (static_cast<size_t>(map[3]) << 8);
        const int32_t s = s0 + k * stepS + row[map[0]];
        const int32_t t = t0 + k * stepT + row[map[1]];
        std::memcpy(&words[k],
                    pixels + (static_cast<size_t>(t >> 16) * pitch + static_cast<size_t>(s >> 16)) * 4, 4);
    }
}

// The same for any map size and texels anywhere: map columns stepped, the
// texel clamped to the texture's edges.
void DisplacedWordsClamped(const SSpan& where, const uint8_t* mapRow, int mapWidth, int targetWidth,
                           const STextureView& view, int32_t s0, int32_t t0, int32_t stepS, int32_t stepT,
                           uint32_t* words)
{
    const CDisplacementOffsets& offsets = DisplacementOffsets();
    int columns[kSpan];
    DisplacementColumns(where, mapWidth, targetWidth, columns);
    for (int k = 0; k < where.count; ++k) {
        const uint8_t* texel = mapRow + static_cast<size_t>(columns[k]) * 4;
        const int32_t* row = offsets.row(texel[3]);
        const int32_t s = s0 + k * stepS + row[texel[0]];
        const int32_t t = t0 + k * stepT + row[texel[1]];
        std::memcpy(&words[k], ClampedTexel(view, s, t), 4);
    }
}

// True when every (s, t) of the span, moved by up to kMaxOffset, lies inside the texture.
bool SpanInsideTexture(const STextureView& view, int32_t s0, int32_t t0, int32_t stepS, int32_t stepT,
                       int count)
{
    const int64_t last = count - 1;
    const int64_t sLow = std::min<int64_t>(s0, s0 + last * stepS) - kMaxOffset;
    const int64_t sHigh = std::max<int64_t>(s0, s0 + last * stepS) + kMaxOffset;
    const int64_t tLow = std::min<int64_t>(t0, t0 + last * stepT) - kMaxOffset;
    const int64_t tHigh = std::max<int64_t>(t0, t0 + last * stepT) + kMaxOffset;
    return sLow >= 0 && tLow >= 0 && (sHigh >> 16) < view.width && (tHigh >> 16) < view.height;
}

}  // namespace

// The coordinate, displacement and point-sampling stages in one pass that
// keeps each texel as its word, then the word blender or a copy, as the
// blend stages do with the same bytes.
bool FastDisplacedSpan(const SSpan& where, const SSpanInput& in)
{
    const STriangle& tri = *in.triangle;
    if (tri.perspective) return false;
    const SDrawSettings& st = *in.settings;
    const STextureView& map = st.displacement;
    const STextureView& view = st.texture;
    const auto [s0, t0] = SpanTexelStart(where, tri);
    const int my = std::clamp(static_cast<int>(static_cast<int64_t>(where.y) * map.height / st.targetHeight),
                              0, map.height - 1);
    const uint8_t* mapRow = map.pixels + static_cast<size_t>(my) * map.width * 4;
    alignas(32) uint32_t words[kSpan];
    const bool mapPerPixel =
        map.width == st.targetWidth && where.x >= 0 && where.x + where.count <= map.width;
    if (mapPerPixel && SpanInsideTexture(view, s0, t0, tri.stepS, tri.stepT, where.count))
        DisplacedWordsInside(mapRow + static_cast<size_t>(where.x) * 4, view, s0, t0, tri.stepS, tri.stepT,
                             where.count, words);
    else
        DisplacedWordsClamped(where, mapRow, map.width, st.targetWidth, view, s0, t0, tri.stepS, tri.stepT,
                              words);
    PutSpanWords(where, st, words);
    return true;
}

void AppendWarpStages(const SDrawSettings& st, std::vector<SpanStageFn>& stages)
{
    const SWarpEffects& w = st.warp;
    if (!st.displacement.empty()) stages.push_back(Displacement);
    if (w.ripplePower != 0.0f) stages.push_back(Ripple);
    if (w.rasterPower != 0.0f) stages.push_back(Raster);
    if (w.lensPower != 0.0f && w.lensRadius > 0.0f) stages.push_back(Lens);
    if (w.pageMove != 0.0f) stages.push_back(PageWarp);
}

bool AppendBlurSampler(const SDrawSettings& st, std::vector<SpanStageFn>& stages)
{
    const SWarpEffects& w = st.warp;
    const bool blur = w.radialPower != 0.0f || w.directionalPower != 0.0f;
    stages.push_back(blur ? BlurSampler : SampleTexture);
    if (w.pageMove != 0.0f) stages.push_back(PageShade);
    return blur || w.pageMove != 0.0f;
}

}  // namespace Vurne
