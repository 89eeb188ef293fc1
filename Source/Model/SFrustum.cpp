/*
 * Builds a camera's six view planes and tests a subset's bounds against them. Each bound is
 * carried through its frame's skin matrix and then view, so the planes must be in the space view
 * leads to. Boxes are tested as they come, while spheres are gathered into one and tested after
 * the loop. A bound is outside once it lies wholly behind a single plane; one beyond a corner that
 * straddles the planes counts as inside, which errs towards drawing.
 */
#include "Model/SFrustum.h"

#include <algorithm>
#include <cmath>

#include "Model/CModelFrame.h"
#include "Model/SModelSubset.h"
#include "Vurne/ICamera.h"

namespace Vaskel {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Below the smallest normal float a scale axis counts as flattened.
constexpr float kSmallestScale = 1.1754944e-38f;
constexpr int kSphere = 0;
constexpr int kOrientedBox = 2;

struct SSphere {
    Vurne::Vector3D centre;
    float radius = 0.0f;
};

// The scale of each axis of m; false when one is too small to place a bound.
bool usableScale(const Vurne::Matrix4x4& m, Vurne::Vector3D& scale)
{
    m.Dissolution(nullptr, &scale, nullptr);
    return scale.x >= kSmallestScale && scale.y >= kSmallestScale && scale.z >= kSmallestScale;
}

// Grows merged so that it holds sphere too.
void mergeSphere(SSphere& merged, const SSphere& sphere)
{
    // Radius 0 marks a merged sphere that is still empty.
    if (merged.radius == 0.0f) {
        merged = sphere;
        return;
    }
    const Vurne::Vector3D d = merged.centre - sphere.centre;
    const float distance = d.Length();
    const float gap = merged.radius - sphere.radius;
    // The centres are no further apart than the radii differ, so the larger sphere already holds
    // the smaller.
    if (gap * gap >= distance * distance) {
        if (sphere.radius > merged.radius) merged = sphere;
        return;
    }
    // The new sphere spans both far ends. With merged at x = 0, radius 2, and sphere at x = 6,
    // radius 1, the radius is (6 + 1 + 2) / 2 = 4.5 and the centre 6 - 3.5 = 2.5, which covers -2
    // to 7.
    const float radius = (distance + sphere.radius + merged.radius) * 0.5f;
    merged.centre =
        distance > 1e-8f ? sphere.centre + d * ((radius - sphere.radius) / distance) : sphere.centre;
    merged.radius = radius;
}

// Values hold the centre (0 to 2), three axes (3 to 11) and the half extents (12 to 14). Reach is
// the box's half size along the plane normal: with an identity matrix, unit axes along x, y and z,
// half extents 1, 2, 3 and normal (0, 0, 1) it is 3, so a centre 4 behind the plane is outside.
bool boxOutside(const SSubsetBound& bound, const Vurne::Matrix4x4& m, const FrustumPlanes& planes)
{
    const auto& v = bound.values;
    Vurne::Vector3D centre{v[0], v[1], v[2]};
    centre.TransformCoord(m);
    std::array<Vurne::Vector3D, 3> edges;
    for (int k = 0; k < 3; ++k) {
        edges[k] = Vurne::Vector3D{v[3 + 3 * k], v[4 + 3 * k], v[5 + 3 * k]};
        edges[k].TransformNormal(m);
        edges[k] *= 2.0f * v[12 + k];
    }
    for (const Vurne::CPlane& plane : planes) {
        const Vurne::Vector3D n = plane.Normal();
        const float reach =
            (std::fabs(edges[0].Dot(n)) + std::fabs(edges[1].Dot(n)) + std::fabs(edges[2].Dot(n))) * 0.5f;
        if (plane.DotCoord(centre) < -reach) return true;
    }
    return false;
}

// Compares against the bare radius, so the planes need unit normals; in boxOutside both sides
// scale with the normal.
bool sphereOutside(const SSphere& sphere, const FrustumPlanes& planes)
{
    return std::any_of(planes.begin(), planes.end(), [&](const Vurne::CPlane& plane) {
        return plane.DotCoord(sphere.centre) < -sphere.radius;
    });
}

}  // namespace

SFrustum SFrustum::fromCamera(Vurne::ICamera& camera)
{
    SFrustum frustum;
    auto& p = frustum.planes;
    p[0].FromNormal({0, 0, camera.GetNear()}, {0, 0, 1});
    p[1].FromNormal({0, 0, camera.GetFar()}, {0, 0, -1});
    if (camera.IsOrthographic()) {
        const float w = camera.GetOrthoWidth();
        const float h = camera.GetOrthoHeight();
        p[2].FromNormal({-w / 2, 0, 0}, {1, 0, 0});
        p[3].FromNormal({w / 2, 0, 0}, {-1, 0, 0});
        p[4].FromNormal({0, -h / 2, 0}, {0, 1, 0});
        p[5].FromNormal({0, h / 2, 0}, {0, -1, 0});
        return frustum;
    }
    const float halfFov = camera.GetFov() * kDegreesToRadians * 0.5f;
    // The side planes pass through the eye. At 90 degrees k is 1, so with aspect 2 the left
    // plane's normal is (1, 0, 2) and the view reaches x = -2 at depth 1.
    const float k = 1.0f / std::tan(halfFov);
    const float a = camera.GetAspect();
    const Vurne::Vector3D origin;
    p[2].FromNormal(origin, {k, 0, a});
    p[3].FromNormal(origin, {-k, 0, a});
    p[4].FromNormal(origin, {0, k, 1});
    p[5].FromNormal(origin, {0, -k, 1});
    return frustum;
}

int isSubsetOutside(const SModelSubset& subset, const Vurne::Matrix4x4& view, const FrustumPlanes& planes)
{
    if (subset.bounds.empty()) return 0;
    SSphere merged;
    for (const SSubsetBound& bound : subset.bounds) {
        if (!bound.frame) return 0;
        if (bound.shape != kSphere && bound.shape != kOrientedBox) return 0;
        const Vurne::Matrix4x4& skin = bound.frame->skinMatrix;
        Vurne::Vector3D scale;
        if (!usableScale(skin, scale)) continue;
        const Vurne::Matrix4x4 m = skin * view;
        if (bound.shape == kOrientedBox) {
            if (!boxOutside(bound, m, planes)) return 0;
            continue;
        }
        SSphere sphere;
        sphere.centre = Vurne::Vector3D{bound.values[0], bound.values[1], bound.values[2]}.TransformCoord(m);
        // The largest axis scale keeps the whole stretched shape covered: radius 2 under scale (1,
        // 3, 1) becomes 6. Only the skin matrix's scale counts, so view must not scale.
        sphere.radius = bound.values[3] * std::max({scale.x, scale.y, scale.z});
        mergeSphere(merged, sphere);
    }
    if (merged.radius > 0.0f) return sphereOutside(merged, planes) ? 1 : 0;
    // Reached when all tested boxes were outside and no sphere gave a radius, which includes a
    // subset whose bounds were all ignored as flattened.
    return 1;
}

}  // namespace Vaskel
