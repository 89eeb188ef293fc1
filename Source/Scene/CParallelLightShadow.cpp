#include "Scene/CParallelLightShadow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "App/CFrame.h"
#include "Scene/SBoundingVolume.h"
#include "Vurne/ICamera.h"
#include "Vurne/Vector4D.h"

namespace Vaskel {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

// The volume of a warped fit, in the warp space of warpView (the light's
// view turned to look along axis, see warpViewOf).
struct SWarpedVolume {
    Vector3D axis;
    Matrix4x4 warpView;
    Matrix4x4 warpBack;         // warp space back to world space
    Vurne::CBoxAABB box;        // the fitted casters and receivers
    Vector3D eyePoint;          // the warp's eye on the box, in warp space
    Vector3D warpEye;           // the warp's eye in world space
    bool behindViewer = false;  // the box starts behind the viewer
    float ratio = 0.0f;         // the box's width over its height
    float slope = 0.0f;         // of the warp's 90-degree frustum
    float nearDepth = 0.0f;
    float farDepth = 0.0f;
};

// What every cascade of a warped fit is cut from.
struct SWarpedCascades {
    const Matrix4x4& lightView;
    const Matrix4x4& warp;
    const Matrix4x4& projection;
    const Matrix4x4& lightToWarp;
    const Vurne::CBoxAABB& bounds;  // the fitted box in the warped light space
};

namespace {

using Vurne::Vector4D;

constexpr float kFloatMax = 3.4028235e38f;
constexpr float kHalfDegreeInRadians = 0.008726646f;  // pi / 360: half an angle in degrees, as radians
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kQuarterPi = 0.7853982f;

Vurne::CBoxAABB emptyBox()
{
    return {{kFloatMax, kFloatMax, kFloatMax}, {-kFloatMax, -kFloatMax, -kFloatMax}};
}

void widen(Vurne::CBoxAABB& box, const Vector3D& p)
{
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

// std::clamp needs low <= high; an empty or NaN box would break that.
Vector3D clampToBoxSafe(const Vector3D& p, const Vurne::CBoxAABB& box)
{
    auto one = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    return {one(p.x, box.min.x, box.max.x), one(p.y, box.min.y, box.max.y), one(p.z, box.min.z, box.max.z)};
}

// Truncates toward zero in floats: a degenerate fit may hold inf or NaN,
// which an integer conversion could not represent.
float snapToTexel(float value, float texel)
{
    return std::trunc(value / texel) * texel;
}

bool hasPositiveScale(const Matrix4x4& world)
{
    Vector3D scale;
    world.Dissolution(nullptr, &scale, nullptr);
    return !(scale.x < FLT_MIN || scale.y < FLT_MIN || scale.z < FLT_MIN);
}

float largestScale(const Matrix4x4& world)
{
    Vector3D scale;
    world.Dissolution(nullptr, &scale, nullptr);
    return std::max({scale.x, scale.y, scale.z});
}

Vector3D transformed(Vector3D p, const Matrix4x4& m)
{
    return p.TransformCoord(m);
}

// The crop that maps box K's x and y range onto -1..1.
Matrix4x4 cropOf(const Vurne::CBoxAABB& k)
{
    Matrix4x4 crop;
    crop(0, 0) = 2.0f / (k.max.x - k.min.x);
    crop(1, 1) = 2.0f / (k.max.y - k.min.y);
    crop(3, 0) = (k.max.x + k.min.x) / (k.min.x - k.max.x);
    crop(3, 1) = (k.max.y + k.min.y) / (k.min.y - k.max.y);
    return crop;
}

void fillSliceCorners(const Vector3D& eye, const Vector3D& right, const Vector3D& up, const Vector3D& forward,
                      float halfHeightPerDepth, float aspect, float nearZ, float farZ, SliceCorners& out)
{
    const Vector3D nearCentre = eye + forward * nearZ;
    const Vector3D farCentre = eye + forward * farZ;
    const float hn = halfHeightPerDepth * nearZ;
    const float wn = hn * aspect;
    const float hf = halfHeightPerDepth * farZ;
    const float wf = hf * aspect;
    out[0] = nearCentre - right * wn - up * hn;
    out[1] = nearCentre - right * wn + up * hn;
    out[2] = nearCentre + right * wn + up * hn;
    out[3] = nearCentre + right * wn - up * hn;
    out[4] = farCentre - right * wf - up * hf;
    out[5] = farCentre - right * wf + up * hf;
    out[6] = farCentre + right * wf + up * hf;
    out[7] = farCentre + right * wf - up * hf;
    Vector3D centroid;
    for (const Vector3D& c : out) centroid += c;
    centroid = centroid / 8.0f;
    for (Vector3D& c : out) c = (c - centroid) * 1.05f + centroid;
}

Vector3D column(const Matrix4x4& m, int c)
{
    return {m(0, c), m(1, c), m(2, c)};
}

// The light's view turned for the warped fit: it looks along `axis`, the
// view direction with its part along the light taken out, with the light
// pointing down.
Matrix4x4 warpViewOf(const Vector3D& eye, const Vector3D& viewDirection, const Vector3D& light,
                     Vector3D& axis)
{
    Vector3D across;
    across.Cross(viewDirection, light);
    axis.Cross(across, -light);
    axis.Normalize();
    return Matrix4x4::LookAt(eye, eye + axis, -light);
}

// Moves every part's corners into warp space; a part that casts no shadow
// drops out of the fit. The nearest depth of the casting parts.
float moveIntoWarpSpace(std::vector<SShadowCaster>& casters, const Matrix4x4& warpView)
{
    float zMin = kFloatMax;
    for (SShadowCaster& caster : casters) {
        for (Vector3D& corner : caster.corners) corner.TransformCoord(warpView);
        if (!caster.castsShadow) {
            caster.inUse = 0;
            continue;
        }
        for (const Vector3D& corner : caster.corners) zMin = std::min(zMin, corner.z);
    }
    return zMin;
}

// The box of the casters that are visible or reach deeper than threshold;
// the others drop out. False when none is left.
bool boundCasters(std::vector<SShadowCaster>& casters, float threshold, Vurne::CBoxAABB& box)
{
    box = emptyBox();
    bool found = false;
    for (SShadowCaster& caster : casters) {
        if (!caster.inUse) continue;
        const bool ahead = std::any_of(caster.corners.begin(), caster.corners.end(),
                                       [threshold](const Vector3D& c) { return c.z > threshold; });
        if (!caster.visible && !ahead) {
            caster.inUse = 0;
            continue;
        }
        for (const Vector3D& corner : caster.corners) widen(box, corner);
        found = true;
    }
    return found;
}

// The box of the visible parts that receive the shadow, in warp space.
Vurne::CBoxAABB visibleReceivers(const std::vector<SShadowCaster>& casters)
{
    Vurne::CBoxAABB receivers = emptyBox();
    for (const SShadowCaster& caster : casters) {
        if (!caster.receivesShadow || !caster.visible) continue;
        for (const Vector3D& corner : caster.corners) widen(receivers, corner);
    }
    return receivers;
}

// The fitted volume reaches as deep as the receivers. A volume that starts
// behind the viewer also reaches down to them along the light, and is pulled
// in to the viewer and narrowed, the more the nearer the view runs along
// the light; its eye then stands at the new near side.
void reachReceivers(SWarpedVolume& volume, const Vurne::CBoxAABB& receivers, float sinGamma,
                    const Vector3D& viewDirection, const Vector3D& light)
{
    Vurne::CBoxAABB& box = volume.box;
    const float minY0 = box.min.y;
    if (receivers.min.y * sinGamma < box.min.y) box.min.y = receivers.min.y * sinGamma;
    box.max.z = receivers.max.z;

    volume.eyePoint = {(box.min.x + box.max.x) * 0.5f, box.max.y, box.min.z};
    const float minZ0 = box.min.z;
    volume.behindViewer = box.min.z < 0.0f;
    if (!volume.behindViewer) {
        box.min.y = minY0;
        volume.eyePoint.x = 0.0f;
        return;
    }
    const float a = viewDirection.Dot(-light);
    const float newMin = -(a * a * std::fabs(box.min.z));
    const float s = (box.max.z - newMin) / (box.max.z - minZ0);
    box.max.x *= s;
    box.min.x *= s;
    box.min.z = newMin;
    Vector3D viewInWarp = viewDirection;
    viewInWarp.TransformNormal(volume.warpView);
    float g = 1.0f + (std::fabs(box.min.y) / std::fabs(box.max.y) - 1.0f) *
                         (1.0f - std::fabs(light.Dot(viewDirection))) * std::fabs(viewInWarp.y);
    g = std::max(g, 0.2f);
    if (g < 1.0f) {
        box.max.x *= g;
        box.min.x *= g;
    }
    volume.eyePoint.z = newMin;
}

// The warp's shape from the fitted box: its width to height ratio, and the
// near and far depths of a 90-degree frustum whose near side spans the box;
// the warp's eye, in world space, stands that near depth back along the axis.
void measureWarp(SWarpedVolume& volume)
{
    const Vurne::CBoxAABB& box = volume.box;
    const float d = box.max.y - box.min.y;
    volume.ratio = (box.max.x - box.min.x) / d;
    const float depth = std::fabs(box.max.z - box.min.z);
    volume.slope = std::tan(kQuarterPi);
    volume.nearDepth = d / volume.slope * 0.5f;
    volume.farDepth = volume.nearDepth + depth;
    volume.warpBack = volume.warpView.Inverse();
    volume.warpEye = transformed(volume.eyePoint, volume.warpBack) - volume.axis * volume.nearDepth;
}

// The fitted volume as one caster, back in world space; behind the viewer
// its near low corners stop at the viewer.
SShadowCaster fittedCaster(const SWarpedVolume& volume)
{
    const Vurne::CBoxAABB& box = volume.box;
    const float lowZNearSide = volume.behindViewer ? std::max(box.min.z, 0.0f) : box.min.z;
    SShadowCaster fitted;
    for (int i = 0; i < 8; ++i) {
        const bool highY = (i & 2) != 0;
        const float z = (i & 1) ? box.max.z : (highY ? box.min.z : lowZNearSide);
        fitted.corners[i] =
            transformed({(i & 4) ? box.max.x : box.min.x, highY ? box.max.y : box.min.y, z}, volume.warpBack);
    }
    fitted.inUse = 1;
    return fitted;
}

// The perspective warp along the light view's y axis.
Matrix4x4 warpOf(const SWarpedVolume& volume)
{
    const float k = volume.slope;
    const float n = volume.nearDepth;
    const float f = volume.farDepth;
    Matrix4x4 warp;
    warp(0, 0) = volume.ratio / k;
    warp(1, 1) = f / (f - n);
    warp(1, 3) = 1.0f;
    warp(2, 2) = 1.0f / k;
    warp(3, 1) = n * f / (n - f);
    warp(3, 3) = 0.0f;
    return warp;
}

// Maps box h onto x, y in -1..1 and z in 0..1.
Matrix4x4 unitCubeFitOf(const Vurne::CBoxAABB& h)
{
    Matrix4x4 fit;
    fit(0, 0) = 2.0f / (h.max.x - h.min.x);
    fit(1, 1) = 2.0f / (h.max.y - h.min.y);
    fit(2, 2) = 1.0f / (h.max.z - h.min.z);
    fit(3, 0) = (h.max.x + h.min.x) / (h.min.x - h.max.x);
    fit(3, 1) = (h.max.y + h.min.y) / (h.min.y - h.max.y);
    fit(3, 2) = h.min.z / (h.min.z - h.max.z);
    return fit;
}

}  // namespace

void computeSplits(float nearZ, float farZ, unsigned count, float lambda, std::vector<float>& out)
{
    out.clear();
    lambda = std::clamp(lambda, 0.0f, 1.0f);
    out.push_back(nearZ);
    for (unsigned i = 1; i < count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count);
        out.push_back(lambda * nearZ * std::pow(farZ / nearZ, t) +
                      (1.0f - lambda) * (nearZ + (farZ - nearZ) * t));
    }
    out.push_back(farZ);
}

void getFrustumSliceCorners(float fovDegrees, const Vector3D& eye, const Matrix4x4& view, float aspect,
                            float nearZ, float farZ, SliceCorners& out)
{
    fillSliceCorners(eye, column(view, 0), column(view, 1), column(view, 2),
                     std::tan(fovDegrees * kHalfDegreeInRadians), aspect, nearZ, farZ, out);
}

void getWarpedSliceCorners(const Vector3D& eye, const Matrix4x4& view, float aspect, float nearZ, float farZ,
                           SliceCorners& out)
{
    fillSliceCorners(eye, column(view, 0), column(view, 2), column(view, 1), std::tan(kQuarterPi), aspect,
                     nearZ, farZ, out);
}

CParallelLightShadow::CParallelLightShadow(int shadowKind) : kind(shadowKind) {}

void CParallelLightShadow::setLightDirection(const Vector3D& from, const Vector3D& to)
{
    Vector3D d = to - from;
    d.Normalize();
    const Vector3D zAxis{0.0f, 0.0f, 1.0f};
    float c = d.Dot(zAxis);
    Vector3D a;
    a.Cross(d, zAxis);
    if (a.LengthSq() < 1e-9f) {
        up = {0.0f, 1.0f, 0.0f};
    } else {
        c = std::clamp(c, -1.0f, 1.0f);
        a.Normalize();
        up = Vector3D{0.0f, 1.0f, 0.0f}.RotationAxis(std::acos(c) * kDegreesPerRadian, a);
    }
    direction = d;
}

void CParallelLightShadow::addCaster(const SBoundingVolume& volume, const Matrix4x4& cameraView,
                                     int receivesShadow, int castsShadow, int visible)
{
    if (!receivesShadow && !castsShadow) return;
    const Matrix4x4 world = volume.frame ? volume.frame->getWorldMatrix() : Matrix4x4();
    if (!hasPositiveScale(world)) return;
    const Vector3D centre = transformed(volume.centre, world);
    SShadowCaster caster;
    float radius = 0.0f;
    if (volume.kind == SBoundingVolume::kSphere) {
        radius = volume.radius * largestScale(world);
        for (int i = 0; i < 8; ++i) {
            caster.corners[i] = centre + Vector3D{(i & 4) ? radius : -radius, (i & 2) ? radius : -radius,
                                                  (i & 1) ? radius : -radius};
        }
    } else if (volume.kind == SBoundingVolume::kOrientedBox) {
        std::array<Vector3D, 3> half;
        for (int k = 0; k < 3; ++k) {
            Vector3D axis = volume.axes[k];
            axis.TransformNormal(world);
            const float length = axis.Length();
            axis.Normalize();
            half[k] = axis * (volume.halfExtents[k] * length);
        }
        for (int i = 0; i < 8; ++i) {
            caster.corners[i] = centre + ((i & 4) ? half[0] : -half[0]) + ((i & 2) ? half[1] : -half[1]) +
                                ((i & 1) ? half[2] : -half[2]);
        }
    } else {
        return;
    }
    caster.inUse = 1;
    caster.visible = visible;
    caster.castsShadow = castsShadow;
    caster.receivesShadow = receivesShadow;
    casters.push_back(caster);
    if (visible) widenDepthBounds(volume, world * cameraView, radius);
}

void CParallelLightShadow::widenDepthBounds(const SBoundingVolume& volume, const Matrix4x4& viewOfVolume,
                                            float radius)
{
    const float z = transformed(volume.centre, viewOfVolume).z;
    if (volume.kind == SBoundingVolume::kSphere) {
        depthBounds.min.z = std::min(depthBounds.min.z, z - radius);
        depthBounds.max.z = std::max(depthBounds.max.z, z + radius);
        return;
    }
    float extent[3];
    for (int k = 0; k < 3; ++k) {
        Vector3D axis = volume.axes[k];
        extent[k] = axis.TransformNormal(viewOfVolume).z * volume.halfExtents[k];
    }
    for (int i = 0; i < 8; ++i) {
        const float cornerZ = z + ((i & 4) ? extent[0] : -extent[0]) + ((i & 2) ? extent[1] : -extent[1]) +
                              ((i & 1) ? extent[2] : -extent[2]);
        depthBounds.min.z = std::min(depthBounds.min.z, cornerZ);
        depthBounds.max.z = std::max(depthBounds.max.z, cornerZ);
    }
}

void CParallelLightShadow::setMapSize(int width, int height, unsigned cascades)
{
    mapWidth = width;
    mapHeight = height;
    if (kind != kDropShadow) return;
    cascadeCount = static_cast<int>(std::min(cascades, kMaxCascades));
    cascadeMatrices.resize(static_cast<size_t>(cascadeCount));
    cascadeSizes.assign(static_cast<size_t>(cascadeCount), SCascadeSize{width, height});
}

void CParallelLightShadow::reset()
{
    casters.clear();
    depthBounds = emptyBox();
}

int CParallelLightShadow::fitToView(const int& shadowKind, Vurne::ICamera* camera)
{
    if (!camera) return -1;
    const Vector3D light = direction;
    Vector3D view = camera->GetViewVector();
    view = -view.Normalize();
    const float cosGamma = view.Dot(light);
    // Both take the larger value: the fit reaches at least to the camera's
    // far plane whatever the casters' depth.
    const float nearZ = std::max(camera->GetNear(), depthBounds.min.z);
    const float farZ = std::max(camera->GetFar(), depthBounds.max.z);
    if (shadowKind == kSelfShadow || std::fabs(cosGamma) >= 0.9f)
        return fitUniform(shadowKind, *camera, nearZ, farZ);
    return fitWarped(shadowKind, *camera, nearZ, farZ, cosGamma, view);
}

int CParallelLightShadow::fitUniform(const int& shadowKind, Vurne::ICamera& camera, float nearZ, float farZ)
{
    const Vector3D eye = camera.GetEyePosition();
    const Matrix4x4 lightView0 = Matrix4x4::LookAt(eye, eye + direction, up);
    Vurne::CBoxAABB box = emptyBox();
    bool found = false;
    for (SShadowCaster& caster : casters) {
        if (!caster.castsShadow) continue;
        for (const Vector3D& corner : caster.corners) widen(box, transformed(corner, lightView0));
        caster.inUse = 1;
        found = true;
    }
    if (!found) {
        if (shadowKind == kDropShadow) activeCascades = 0;
        return -1;
    }
    const Vector3D centre = (box.max - box.min) * 0.5f + box.min;
    const float depth = box.max.z - box.min.z;
    const Matrix4x4 back = lightView0.Inverse();
    Vector4D lightEye(centre.x, centre.y, box.min.z, 1.0f);
    Vector4D lightAt(centre, 1.0f);
    lightEye.TransformCoord(back);
    lightAt.TransformCoord(back);
    lightView = Matrix4x4::LookAt(lightEye, lightAt, Vector4D(up, 0.0f));
    lightProjection = Matrix4x4::Ortho(box.max.x - box.min.x, box.max.y - box.min.y, 0.0f, depth);

    const Vector3D half = (box.max - box.min) * 0.5f;
    planes[0].FromNormal({0, 0, 0}, {0, 0, 1});
    planes[1].FromNormal({0, 0, depth}, {0, 0, -1});
    planes[2].FromNormal({-half.x, 0, 0}, {1, 0, 0});
    planes[3].FromNormal({half.x, 0, 0}, {-1, 0, 0});
    planes[4].FromNormal({0, -half.y, 0}, {0, 1, 0});
    planes[5].FromNormal({0, half.y, 0}, {0, -1, 0});

    if (shadowKind != kDropShadow) return 0;
    activeCascades = 0;
    if (cascadeCount <= 0) return 0;  // never sized: no split distances, no cascades
    computeSplits(nearZ, farZ, static_cast<unsigned>(cascadeCount), splitLambda, m_splits);
    const Matrix4x4 lightViewProjection = lightView * lightProjection;
    const Vurne::CBoxAABB clip{{-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    SliceCorners corners;
    for (int i = 0; i < cascadeCount; ++i) {
        getFrustumSliceCorners(camera.GetFov(), eye, *camera.GetViewMatrix(), camera.GetAspect(), m_splits[i],
                               m_splits[i + 1], corners);
        Vurne::CBoxAABB k = emptyBox();
        for (const Vector3D& corner : corners)
            widen(k, clampToBoxSafe(transformed(corner, lightViewProjection), clip));
        if (!(k.max.x - k.min.x > 0.0f) || !(k.max.y - k.min.y > 0.0f)) continue;
        cascadeMatrices[activeCascades] = lightView * (lightProjection * cropOf(k));
        ++activeCascades;
    }
    return 0;
}

// The warped fit, in named steps: turn the light's view so that its depth
// runs along the view direction across the light (the warp space), bound the
// casters there, reach the receivers, stretch a volume that reaches behind
// the viewer, replace the casters with the fitted box, build the warped
// projection and its planes, then the cascades.
int CParallelLightShadow::fitWarped(const int& shadowKind, Vurne::ICamera& camera, float nearZ, float farZ,
                                    float cosGamma, const Vector3D& viewDirection)
{
    const Vector3D light = direction;
    const Vector3D eye = camera.GetEyePosition();
    const float sinGamma = std::sqrt(std::max(0.0f, 1.0f - cosGamma * cosGamma));
    SWarpedVolume volume;
    volume.warpView = warpViewOf(eye, viewDirection, light, volume.axis);
    const float zMin = moveIntoWarpSpace(casters, volume.warpView);
    if (!boundCasters(casters, std::fabs(cosGamma) * zMin, volume.box)) {
        if (shadowKind == kDropShadow) activeCascades = 0;
        return -1;
    }
    reachReceivers(volume, visibleReceivers(casters), sinGamma, viewDirection, light);
    measureWarp(volume);

    const SShadowCaster fitted = fittedCaster(volume);
    casters.clear();
    casters.push_back(fitted);
    Vurne::CBoxAABB inCameraView = emptyBox();
    const Matrix4x4& cameraView = *camera.GetViewMatrix();
    for (const Vector3D& corner : fitted.corners) widen(inCameraView, transformed(corner, cameraView));

    const Matrix4x4 lightViewFinal = Matrix4x4::LookAt(volume.warpEye, volume.warpEye + light, volume.axis);
    const Matrix4x4 warp = warpOf(volume);
    const float n = volume.nearDepth;
    const float f = volume.farDepth;
    planes[0].FromNormal({0, n, 0}, {0, 1, 0});
    planes[1].FromNormal({0, f, 0}, {0, -1, 0});
    planes[4].FromNormal({0, 0, 0}, {0, 0, 1});
    planes[5].FromNormal({0, 0, volume.box.max.y - volume.box.min.y}, {0, 0, -1});

    const Matrix4x4 lightToWarp = lightViewFinal * warp;
    Vurne::CBoxAABB h = emptyBox();
    for (const Vector3D& corner : fitted.corners) widen(h, transformed(corner, lightToWarp));
    const Matrix4x4 projection = warp * unitCubeFitOf(h);
    const Matrix4x4 projectionBack = projection.Inverse();
    planes[2].FromPoint(transformed({-1, 0, 0}, projectionBack), transformed({-1, 1, 0}, projectionBack),
                        transformed({-1, 1, 1}, projectionBack));
    planes[3].FromPoint(transformed({1, 0, 0}, projectionBack), transformed({1, 1, 1}, projectionBack),
                        transformed({1, 1, 0}, projectionBack));

    lightView = lightViewFinal;
    lightProjection = projection;
    if (shadowKind != kDropShadow) return 0;
    activeCascades = 0;
    if (cascadeCount <= 0) return 0;  // never sized: no split distances, no cascades
    const SWarpedCascades frame{lightViewFinal, warp, projection, lightToWarp, h};
    if (volume.behindViewer) {
        fitCascadesAlongView(frame, camera, eye - volume.axis * cascadeMargin, inCameraView, nearZ, farZ);
    } else {
        fitCascadesAlongWarp(frame, volume);
    }
    return 0;
}

// Behind the viewer the cascades follow slices of the camera's own view,
// from the fitted box's depth range in the camera; a last cascade covers the
// whole map when a slice was empty.
void CParallelLightShadow::fitCascadesAlongView(const SWarpedCascades& frame, Vurne::ICamera& camera,
                                                const Vector3D& eye, const Vurne::CBoxAABB& inCameraView,
                                                float nearZ, float farZ)
{
    float splitNear = nearZ;
    if (inCameraView.min.z > 0.0f && inCameraView.max.z > 0.0f)
        splitNear = std::max(inCameraView.min.z, nearZ);
    const float splitFar =
        std::min(farZ, std::max(std::fabs(inCameraView.max.z), std::fabs(inCameraView.min.z)));
    computeSplits(splitNear, std::max(static_cast<float>(cascadeCount) * cascadeMargin, splitFar),
                  static_cast<unsigned>(cascadeCount), splitLambda, m_splits);
    const Matrix4x4& cameraView = *camera.GetViewMatrix();
    SliceCorners corners;
    for (int i = 0; i < cascadeCount; ++i) {
        getFrustumSliceCorners(camera.GetFov(), eye, cameraView, camera.GetAspect(), m_splits[i],
                               m_splits[i + 1] + cascadeMargin, corners);
        Vurne::CBoxAABB box2 = emptyBox();
        for (const Vector3D& corner : corners)
            widen(box2, clampToBoxSafe(transformed(corner, frame.lightToWarp), frame.bounds));
        if (!(box2.max.x - box2.min.x > 0.0f) || !(box2.max.y - box2.min.y > 0.0f)) continue;
        if (i == cascadeCount - 1) box2.max.y = frame.bounds.max.y;
        finishCascade(frame, frame.warp * cropOf(box2));
    }
    if (activeCascades < cascadeCount) {
        cascadeMatrices[static_cast<size_t>(activeCascades)] = frame.lightView * frame.projection;
        ++activeCascades;
    }
}

// In front of the viewer the cascades split the warp's own depth range; the
// last one is the whole map.
void CParallelLightShadow::fitCascadesAlongWarp(const SWarpedCascades& frame, const SWarpedVolume& volume)
{
    computeSplits(volume.nearDepth, volume.farDepth, static_cast<unsigned>(cascadeCount - 1), splitLambda,
                  m_splits);
    const Vurne::CBoxAABB& h = frame.bounds;
    SliceCorners corners;
    for (int i = 0; i < cascadeCount; ++i) {
        if (i == cascadeCount - 1) {
            cascadeMatrices[static_cast<size_t>(activeCascades)] = frame.lightView * frame.projection;
            ++activeCascades;
            break;
        }
        const float s0 = m_splits[i];
        const float s1 = m_splits[i + 1] + cascadeMargin;
        getWarpedSliceCorners(volume.warpEye, frame.lightView, volume.ratio, m_splits[i], s1, corners);
        Matrix4x4 slice = frame.warp;
        slice(1, 1) = s1 / (s1 - s0);
        slice(3, 1) = s1 * s0 / (s0 - s1);
        const Matrix4x4 lightToSlice = frame.lightView * slice;
        Vurne::CBoxAABB box2 = emptyBox();
        for (const Vector3D& corner : corners)
            widen(box2, clampToBoxSafe(transformed(corner, lightToSlice), h));
        const float width = box2.max.x - box2.min.x;
        float scale = 2.0f * width / (h.max.x - h.min.x);
        if (width < 2.0f) scale *= 2.0f / width;
        Matrix4x4 crop;
        crop(0, 0) = (static_cast<float>(mapWidth) /
                      static_cast<float>(cascadeSizes[static_cast<size_t>(activeCascades)].width)) *
                     scale;
        crop(3, 0) = -0.5f * (box2.max.x + box2.min.x);
        crop(1, 1) = 2.0f / (box2.max.y - box2.min.y);
        crop(3, 1) = (box2.max.y + box2.min.y) / (box2.min.y - box2.max.y);
        finishCascade(frame, slice * crop);
    }
}

// One more cascade: the fit's depth range, its offsets and scales snapped to
// whole texels of the cascade's map, behind the light's view.
void CParallelLightShadow::finishCascade(const SWarpedCascades& frame, Matrix4x4 cascade)
{
    const Vurne::CBoxAABB& h = frame.bounds;
    const SCascadeSize& size = cascadeSizes[static_cast<size_t>(activeCascades)];
    const float tw = 1.0f / static_cast<float>(size.width);
    const float th = 1.0f / static_cast<float>(size.height);
    cascade(2, 2) = 1.0f / (h.max.z - h.min.z);
    cascade(3, 2) = h.min.z / (h.min.z - h.max.z);
    cascade(0, 0) = snapToTexel(cascade(0, 0), tw);
    cascade(3, 0) = snapToTexel(cascade(3, 0), tw);
    cascade(1, 1) = snapToTexel(cascade(1, 1), th);
    cascade(3, 1) = snapToTexel(cascade(3, 1), th);
    cascadeMatrices[static_cast<size_t>(activeCascades)] = frame.lightView * cascade;
    ++activeCascades;
}

}  // namespace Vaskel
