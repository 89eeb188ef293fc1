/*
 * Turns clip-space quads into the screen triangles that the span code fills. AppendTriangles
 * splits each quad in two, clips a half only when a corner lies outside a plane, divides by w and
 * hands the polygon as a fan to SetUpTriangle, which sorts the corners, drops empty triangles and
 * works out planes, steps and slopes. The order of appending matters, because later triangles
 * cover earlier ones.
 */
#include "Render/TriangleSetUp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Render/PixelMath.h"

namespace Vurne {

namespace {

// Clip planes: w above kNearW, and |x|, |y| within kGuard x w (64 target
// sizes around the target), so mapped coordinates stay small and exact.
constexpr float kNearW = 1e-5f;
constexpr float kGuard = 64.0f;
// A convex polygon gains at most one vertex per plane, so a triangle ends with at most 3 + 5 = 8;
// the ninth slot takes the second write of a step that starts at 7.
constexpr int kMaxClipVertices = 9;
// A triangle's edge margin per unit of coordinate (see QuickRowColumns4 in
// TriangleSpans.cpp): 2^-20, twice the bound, for the rounding of the half
// pixel subtracted.
constexpr float kEdgeMarginPerUnit = 1.0f / 1048576.0f;

SVertex Lerp(const SVertex& a, const SVertex& b, float t)
{
    auto mix = [t](float p, float q) { return p + (q - p) * t; };
    SVertex v;
    v.x = mix(a.x, b.x);
    v.y = mix(a.y, b.y);
    v.z = mix(a.z, b.z);
    v.w = mix(a.w, b.w);
    v.s = mix(a.s, b.s);
    v.t = mix(a.t, b.t);
    v.r = mix(a.r, b.r);
    v.g = mix(a.g, b.g);
    v.b = mix(a.b, b.b);
    v.a = mix(a.a, b.a);
    return v;
}

// Signed distance, zero or more inside. It is linear in the vertex, so distances 3 and -1 at an
// edge's ends put the crossing at t = 3 / 4.
float PlaneDistance(const SVertex& v, int plane)
{
    switch (plane) {
        case 0:
            return v.w - kNearW;
        case 1:
            return kGuard * v.w - v.x;
        case 2:
            return kGuard * v.w + v.x;
        case 3:
            return kGuard * v.w - v.y;
        default:
            return kGuard * v.w + v.y;
    }
}

bool Inside(const SVertex& v)
{
    for (int plane = 0; plane < 5; ++plane) {
        // Negated so that a NaN distance counts as outside.
        if (!(PlaneDistance(v, plane) >= 0.0f)) return false;
    }
    return true;
}

// Sutherland-Hodgman against the five planes; returns the vertex count.
int ClipPolygon(SVertex* poly, int count)
{
    SVertex buffer[kMaxClipVertices];
    for (int plane = 0; plane < 5 && count > 0; ++plane) {
        int out = 0;
        for (int i = 0; i < count; ++i) {
            const SVertex& a = poly[i];
            const SVertex& b = poly[(i + 1) % count];
            const float da = PlaneDistance(a, plane);
            const float db = PlaneDistance(b, plane);
            if (da >= 0.0f) buffer[out++] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) buffer[out++] = Lerp(a, b, da / (da - db));
            if (out >= kMaxClipVertices - 1) break;
        }
        std::copy(buffer, buffer + out, poly);
        count = out;
    }
    return count;
}

struct SScreenVertex {
    float x, y, q;
    float attr[6];  // s, t, r, g, b, a
};

bool Finite(const SVertex& v)
{
    const float values[10] = {v.x, v.y, v.z, v.w, v.s, v.t, v.r, v.g, v.b, v.a};
    for (float f : values) {
        if (!std::isfinite(f)) return false;
    }
    return true;
}

// Solves f = a + bx dx + by dy, with dx and dy measured from v[0]; det must come from the same
// corners in the same order. Corners (0,0), (4,0), (0,2) with values 10, 18, 14 give det 8, bx 2,
// by 2.
SPlane MakePlane(const SScreenVertex* v, float f0, float f1, float f2, float det)
{
    const float dx1 = v[1].x - v[0].x, dy1 = v[1].y - v[0].y;
    const float dx2 = v[2].x - v[0].x, dy2 = v[2].y - v[0].y;
    SPlane plane;
    plane.a = f0;
    plane.bx = ((f1 - f0) * dy2 - (f2 - f0) * dy1) / det;
    plane.by = (dx1 * (f2 - f0) - dx2 * (f1 - f0)) / det;
    return plane;
}

// Steps are limited so that a span's start (ToFixed16 keeps it within
// 2^30) plus 63 steps (the last pixel of a kSpan-pixel span) stays inside
// 32 bits: 2^30 + 63 x 2^23 < 2^31.
int32_t StepOf(float perPixel)
{
    constexpr int32_t kMaxStep = 1 << 23;
    return std::clamp(ToFixed16(perPixel), -kMaxStep, kMaxStep);
}

void SetUpTriangle(SScreenVertex v[3], std::vector<STriangle>& out)
{
    // The span code takes 0-2 as the long edge and changes short edges at y[1]. An edge shared by
    // two triangles also runs the same way in both, giving one slope.
    std::sort(v, v + 3, [](const SScreenVertex& a, const SScreenVertex& b) {
        return a.y < b.y || (a.y == b.y && a.x < b.x);
    });
    const float det = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return;

    STriangle tri;
    for (int i = 0; i < 3; ++i) {
        tri.x[i] = v[i].x;
        tri.y[i] = v[i].y;
    }
    tri.originX = v[0].x;
    tri.originY = v[0].y;
    // A row counts when its centre is in [top, bottom): from 1.2 to 3.5 gives ceil(0.7) = 1 and
    // ceil(3.0) = 3, so rows 1 and 2.
    tri.rowBegin = CeilToInt(v[0].y - 0.5f);
    tri.rowEnd = CeilToInt(v[2].y - 0.5f);
    if (tri.rowBegin >= tri.rowEnd) return;
    tri.perspective = !(v[0].q == v[1].q && v[1].q == v[2].q);

    SPlane planes[6];
    for (int i = 0; i < 6; ++i) {
        float f[3];
        // With unequal w an attribute is not linear across the screen, but attribute x q is;
        // dividing by the q plane gives it back.
        for (int j = 0; j < 3; ++j) f[j] = tri.perspective ? v[j].attr[i] * v[j].q : v[j].attr[i];
        planes[i] = MakePlane(v, f[0], f[1], f[2], det);
    }
    tri.q = MakePlane(v, v[0].q, v[1].q, v[2].q, det);
    tri.s = planes[0];
    tri.t = planes[1];
    tri.flatColour = true;
    for (int c = 0; c < 4; ++c) {
        tri.c[c] = planes[2 + c];
        const float first = v[0].attr[2 + c];
        if (v[1].attr[2 + c] != first || v[2].attr[2 + c] != first) tri.flatColour = false;
        tri.colour[c] = ToByte(first);
        tri.stepC[c] = StepOf(planes[2 + c].bx);
        // Coefficient first, channel second, so that four channels load as one vector.
        tri.channelPlanes[0][c] = planes[2 + c].a;
        tri.channelPlanes[1][c] = planes[2 + c].bx;
        tri.channelPlanes[2][c] = planes[2 + c].by;
    }
    tri.stepS = StepOf(tri.s.bx);
    tri.stepT = StepOf(tri.t.bx);
    static const int kEdges[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    float reach = 0.0f;
    for (int e = 0; e < 3; ++e) {
        const int a = kEdges[e][0], b = kEdges[e][1];
        // A horizontal edge gets an infinite slope. With a flat top y[0] equals y[1], so row
        // centres from there down select edge 1-2 instead.
        tri.edgeSlope[e] = (tri.x[b] - tri.x[a]) / (tri.y[b] - tri.y[a]);
        reach = std::max(reach, std::fabs(tri.x[a]) + std::fabs(tri.x[b] - tri.x[a]));
    }
    tri.edgeMargin = (reach + 1.0f) * kEdgeMarginPerUnit;
    out.push_back(tri);
}

}  // namespace

void AppendTriangles(const SDrawSettings& st, size_t first, size_t end, float offsetX, float offsetY,
                     float scale, std::vector<STriangle>& out)
{
    const float width = static_cast<float>(st.targetWidth);
    const float height = static_cast<float>(st.targetHeight);
    static const int kCorners[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (size_t index = first; index < end; ++index) {
        const SQuad& quad = st.quads[index];
        if (!std::all_of(quad.v, quad.v + 4, Finite)) continue;
        for (const auto& corners : kCorners) {
            SVertex poly[kMaxClipVertices];
            for (int i = 0; i < 3; ++i) poly[i] = quad.v[corners[i]];
            int count = 3;
            if (!(Inside(poly[0]) && Inside(poly[1]) && Inside(poly[2]))) count = ClipPolygon(poly, count);
            if (count < 3) continue;
            SScreenVertex screen[kMaxClipVertices];
            for (int i = 0; i < count; ++i) {
                const SVertex& c = poly[i];
                // Clipping has to come first: a w of zero has no quotient and a negative one would
                // mirror the point.
                const float q = 1.0f / c.w;
                SScreenVertex& s = screen[i];
                s.x = (c.x * q * 0.5f + 0.5f) * width * scale + offsetX;
                // Clip y points up but rows run down: y / w = 0.5 with height 600, scale 1 and
                // offset 0 gives row position 150.
                s.y = (0.5f - c.y * q * 0.5f) * height * scale + offsetY;
                s.q = q;
                s.attr[0] = c.s;
                s.attr[1] = c.t;
                s.attr[2] = c.r;
                s.attr[3] = c.g;
                s.attr[4] = c.b;
                s.attr[5] = c.a;
            }
            for (int i = 1; i + 1 < count; ++i) {
                // A copy, because SetUpTriangle sorts its corners in place and the next fan
                // triangle needs screen in polygon order.
                SScreenVertex fan[3] = {screen[0], screen[i], screen[i + 1]};
                SetUpTriangle(fan, out);
            }
        }
    }
}

}  // namespace Vurne
