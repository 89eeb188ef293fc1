// The directional shadow: split distances, light direction, casters, the
// uniform fit of a known volume, the choice between the uniform and the
// warped fit, and cascades (none for a shadow that was never sized).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "App/CFrame.h"
#include "Scene/CParallelLightShadow.h"
#include "Scene/SBoundingVolume.h"
#include "SceneTestApp.h"
#include "Vurne/ICamera.h"

namespace {

using Vaskel::CParallelLightShadow;
using Vaskel::SBoundingVolume;
using Vurne::Matrix4x4;
using Vurne::Vector3D;

// Builds a sphere volume that keeps only the frame's address, so a frame passed in must outlive
// the volume. With a null frame the tests below treat the centre as a world position.
SBoundingVolume sphere(const Vector3D& centre, float radius, const Vaskel::CFrame* frame = nullptr)
{
    SBoundingVolume volume;
    volume.frame = frame;
    volume.kind = SBoundingVolume::kSphere;
    volume.centre = centre;
    volume.radius = radius;
    return volume;
}

// True only if no element is NaN or infinite. The warped tests use it where they pin no exact
// matrix, since a degenerate fit would show up as such values.
bool isFinite(const Matrix4x4& m)
{
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

TEST(ComputeSplitsTest, Table)
{
    struct SCase {
        const char* name;
        float nearZ, farZ;
        unsigned count;
        float lambda;
        std::vector<float> expected;
    };
    // The blend row works out as follows: the logarithmic middle split is 1 * sqrt(100 / 1) = 10,
    // the uniform one is (1 + 100) / 2 = 50.5, and 0.8 * 10 + 0.2 * 50.5 = 18.1. Lambda is
    // expected to clamp to 0..1, so -3 gives the plain midpoint 6 and 2 gives the pure logarithmic
    // 10. A count of 0 still yields both ends.
    const SCase cases[] = {
        {"practical_blend", 1.0f, 100.0f, 2, 0.8f, {1.0f, 18.1f, 100.0f}},
        {"count_0_near_and_far", 1.0f, 100.0f, 0, 0.8f, {1.0f, 100.0f}},
        {"count_1_near_and_far", 1.0f, 100.0f, 1, 0.8f, {1.0f, 100.0f}},
        {"negative_lambda_is_uniform", 1.0f, 11.0f, 2, -3.0f, {1.0f, 6.0f, 11.0f}},
        {"lambda_above_1_is_logarithmic", 1.0f, 100.0f, 2, 2.0f, {1.0f, 10.0f, 100.0f}},
        {"four_uniform", 2.0f, 10.0f, 4, 0.0f, {2.0f, 4.0f, 6.0f, 8.0f, 10.0f}},
    };
    // Starts with a stale value and is shared by the rows, so a call that appended instead of
    // replacing would fail the size check.
    std::vector<float> out = {99.0f};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vaskel::computeSplits(c.nearZ, c.farZ, c.count, c.lambda, out);
        // Must stop the test on a mismatch, because the loop below indexes both vectors with the
        // same i.
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-4f) << i;
    }
}

TEST(ParallelLightShadowTest, LightDirectionAndUp)
{
    struct SCase {
        const char* name;
        Vector3D from;
        Vector3D direction;
    };
    // The expected direction is the normalised vector from the light to the origin: (3, 4, 0) has
    // length 5, which gives (-0.6, -0.8, 0).
    const SCase cases[] = {
        {"along_z_keeps_y_up", {0, 0, -5}, {0, 0, 1}},
        {"against_z_keeps_y_up", {0, 0, 5}, {0, 0, -1}},
        {"from_above", {0, 20, 0}, {0, -1, 0}},
        {"slanted", {3, 4, 0}, {-0.6f, -0.8f, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CParallelLightShadow shadow(CParallelLightShadow::kSelfShadow);
        shadow.setLightDirection(c.from, {0, 0, 0});
        EXPECT_NEAR((shadow.direction - c.direction).Length(), 0.0f, 1e-6f);
        EXPECT_NEAR(shadow.up.Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(shadow.up.Dot(shadow.direction), 0.0f, 1e-5f) << "up stands across the light";
        // The exact comparison is sound because it reads the table's literal, not a computed
        // value. For the other rows only unit length and perpendicularity are required of up.
        if (std::fabs(c.direction.z) == 1.0f) {
            EXPECT_EQ(shadow.up, (Vector3D{0, 1, 0}));
        }
    }
}

TEST(ParallelLightShadowTest, WhatACasterAdds)
{
    SceneTestApp testApp;
    Vaskel::CFrame flattened;
    // A zero scale on one axis is enough for the volume to be rejected, as the zero_scale row
    // expects.
    flattened.setLocalMatrix(Matrix4x4::Scaling(1.0f, 0.0f, 1.0f));
    flattened.updateWorldMatrix();
    Vaskel::CFrame moved;
    // The scale applies first and the translation second, so the origin lands at z = 10 and not at
    // 20. The radius grows from 1 to 2.
    moved.setLocalMatrix(Matrix4x4::Scaling(2.0f, 2.0f, 2.0f) * Matrix4x4::Translation(0.0f, 0.0f, 10.0f));
    moved.updateWorldMatrix();
    SBoundingVolume box;
    box.kind = SBoundingVolume::kOrientedBox;
    box.centre = {0, 0, 20};
    box.halfExtents = {1.0f, 2.0f, 3.0f};
    SBoundingVolume otherKind = sphere({0, 0, 0}, 1.0f);
    otherKind.kind = 1;
    struct SCase {
        const char* name;
        SBoundingVolume volume;
        int receives, casts, visible;
        size_t casters;
        float minZ, maxZ;  // depth bounds afterwards
    };
    // The largest float. Empty depth bounds are inverted, with min at +max and max at -max, so the
    // first widening replaces both.
    const float none = 3.4028235e38f;
    // Depths are measured from the camera, so world z gains 512. The sphere at z = 5 spans 517 - 1
    // to 517 + 1, the scaled one 522 - 2 to 522 + 2, and the box 532 - 3 to 532 + 3 using its z
    // half extent. A visible volume that only receives still joins the casters, while an invisible
    // caster joins without widening the depth.
    const SCase cases[] = {
        {"neither_casts_nor_receives", sphere({0, 0, 5}, 1.0f), 0, 0, 1, 0, none, -none},
        {"another_kind", otherKind, 1, 1, 1, 0, none, -none},
        {"zero_scale", sphere({0, 0, 5}, 1.0f, &flattened), 1, 1, 1, 0, none, -none},
        {"invisible_caster_keeps_depth", sphere({0, 0, 5}, 1.0f), 0, 1, 0, 1, none, -none},
        {"visible_sphere_in_view_depth", sphere({0, 0, 5}, 1.0f), 1, 0, 1, 1, 516.0f, 518.0f},
        {"scaled_sphere", sphere({0, 0, 0}, 1.0f, &moved), 1, 1, 1, 1, 520.0f, 524.0f},
        {"box_extent_along_depth", box, 1, 1, 1, 1, 529.0f, 535.0f},
    };
    Vurne::ICamera* camera = testApp.device().CreateCamera();  // at (0, 0, -512) looking along +z
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new shadow for each row, since casters and depth bounds accumulate from one addCaster
        // call to the next.
        CParallelLightShadow shadow(CParallelLightShadow::kSelfShadow);
        shadow.reset();
        shadow.addCaster(c.volume, *camera->GetViewMatrix(), c.receives, c.casts, c.visible);
        ASSERT_EQ(shadow.casters.size(), c.casters);
        EXPECT_NEAR(shadow.depthBounds.min.z, c.minZ, 1e-3f);
        EXPECT_NEAR(shadow.depthBounds.max.z, c.maxZ, 1e-3f);
        EXPECT_EQ(shadow.depthBounds.min.x, none) << "only z is widened";
    }
    camera->Release();
}

TEST(ParallelLightShadowTest, UniformFitOfAKnownVolume)
{
    SceneTestApp testApp;
    Vurne::ICamera* camera = testApp.device().CreateCamera();
    CParallelLightShadow shadow(CParallelLightShadow::kSelfShadow);
    shadow.reset();
    shadow.setLightDirection({0, 10, 0}, {0, 0, 0});  // shining straight down
    // Kept to prove that a fit with no casters returns -1 and leaves the light view as it was.
    const Matrix4x4 before = shadow.lightView;
    EXPECT_EQ(shadow.fitToView(shadow.kind, camera), -1) << "nothing casts";
    EXPECT_EQ(shadow.lightView, before);

    shadow.addCaster(sphere({3, 0, 0}, 1.0f), *camera->GetViewMatrix(), 0, 1, 1);
    ASSERT_EQ(shadow.fitToView(shadow.kind, camera), 0);
    // Points are row vectors here, so the view stands on the left and is applied before the
    // projection.
    const Matrix4x4 toMap = shadow.lightView * shadow.lightProjection;
    struct SPoint {
        const char* name;
        Vector3D world;
        float depth;  // 0 at the top of the volume, 1 at its bottom
    };
    // The light shines down and the sphere spans y from 1 to -1, so depth runs from 0 at y = 1
    // through 0.5 at the centre to 1 at y = -1. All three points lie on the light's axis and so
    // map to x = y = 0.
    const SPoint points[] = {
        {"top", {3, 1, 0}, 0.0f}, {"centre", {3, 0, 0}, 0.5f}, {"bottom", {3, -1, 0}, 1.0f}};
    for (const SPoint& p : points) {
        SCOPED_TRACE(p.name);
        Vector3D inMap = p.world;
        inMap.TransformCoord(toMap);
        EXPECT_NEAR(inMap.x, 0.0f, 1e-4f);
        EXPECT_NEAR(inMap.y, 0.0f, 1e-4f);
        EXPECT_NEAR(inMap.z, p.depth, 1e-4f);
    }
    // One radius sideways from the centre at x = 3. The sum of absolute values is used because the
    // chosen up vector decides which map axis, and which sign, world x falls on.
    Vector3D side{4, 0, 0};
    side.TransformCoord(toMap);
    EXPECT_NEAR(std::fabs(side.x) + std::fabs(side.y), 1.0f, 1e-4f) << "the volume's edge is the map's edge";
    // The depth is the sphere's diameter, 2 * 1.
    EXPECT_NEAR(shadow.planes[1].d, 2.0f, 1e-5f) << "far plane at the volume's depth";
    EXPECT_NEAR(shadow.planes[3].d, 1.0f, 1e-5f);
    camera->Release();
}

// Drop shadows under the default camera (looking along +z) with the light
// at a chosen angle to the view.
struct SFitChoice {
    const char* name;
    int kind;
    Vector3D lightFrom;
    bool warped;
};

TEST(ParallelLightShadowTest, FitChoiceByAngle)
{
    SceneTestApp testApp;
    Vurne::ICamera* camera = testApp.device().CreateCamera();
    // The view looks along (0, 0, 1). Light from (0, 5, -8.66) travels along about (0, -0.5,
    // 0.866), which is 30 degrees off the view and still warps. Light from (0.5, 0, 10) is only
    // about 3 degrees off the opposite direction, so it falls back to the uniform fit.
    const SFitChoice cases[] = {
        {"self_shadow_always_uniform", CParallelLightShadow::kSelfShadow, {0, 10, 0}, false},
        {"drop_light_across_view_warps", CParallelLightShadow::kDropShadow, {0, 10, 0}, true},
        {"drop_light_along_view_uniform", CParallelLightShadow::kDropShadow, {0, 0, -10}, false},
        {"drop_light_against_view_uniform", CParallelLightShadow::kDropShadow, {0.5f, 0, 10}, false},
        {"drop_light_at_30_degrees_warps", CParallelLightShadow::kDropShadow, {0, 5, -8.66f}, true},
    };
    for (const SFitChoice& c : cases) {
        SCOPED_TRACE(c.name);
        CParallelLightShadow shadow(c.kind);
        shadow.reset();
        // Asks for four cascades for both kinds, so the check for zero below shows that the self
        // shadow ignores the request.
        shadow.setMapSize(1024, 1024, 4);
        shadow.setLightDirection(c.lightFrom, {0, 0, 0});
        shadow.addCaster(sphere({0, 0, 0}, 10.0f), *camera->GetViewMatrix(), 1, 1, 1);
        ASSERT_EQ(shadow.fitToView(shadow.kind, camera), 0);
        // An orthographic projection keeps w = 1; the warp puts y into w.
        EXPECT_EQ(shadow.lightProjection(3, 3) == 0.0f, c.warped);
        EXPECT_TRUE(isFinite(shadow.lightView));
        EXPECT_TRUE(isFinite(shadow.lightProjection));
        if (c.kind == CParallelLightShadow::kSelfShadow) {
            EXPECT_EQ(shadow.activeCascades, 0);
        }
    }
    camera->Release();
}

// Both spheres lie ahead of the viewer at z = -512, at depths of about 512 and 712. The fit
// rewrites the caster list, so a later fit of the same shadow would start from the merged volume,
// not from these two spheres.
TEST(ParallelLightShadowTest, WarpedCascadesInFrontOfTheViewer)
{
    SceneTestApp testApp;
    Vurne::ICamera* camera = testApp.device().CreateCamera();
    CParallelLightShadow shadow(CParallelLightShadow::kDropShadow);
    shadow.reset();
    shadow.setMapSize(1024, 1024, 4);
    shadow.setLightDirection({0, 10, 0}, {0, 0, 0});
    shadow.addCaster(sphere({0, 0, 0}, 10.0f), *camera->GetViewMatrix(), 1, 1, 1);
    shadow.addCaster(sphere({30, 0, 200}, 10.0f), *camera->GetViewMatrix(), 1, 1, 1);
    ASSERT_EQ(shadow.fitToView(shadow.kind, camera), 0);
    ASSERT_EQ(shadow.activeCascades, 4);
    EXPECT_EQ(shadow.cascadeMatrices[3], shadow.lightView * shadow.lightProjection)
        << "the last is the whole map";
    for (const Matrix4x4& m : shadow.cascadeMatrices) EXPECT_TRUE(isFinite(m));
    EXPECT_EQ(shadow.casters.size(), 1u) << "the fitted volume replaces the casters";
    camera->Release();
}

TEST(ParallelLightShadowTest, CasterBehindTheViewerStillFits)
{
    SceneTestApp testApp;
    Vurne::ICamera* camera = testApp.device().CreateCamera();
    CParallelLightShadow shadow(CParallelLightShadow::kDropShadow);
    shadow.reset();
    shadow.setMapSize(1024, 1024, 4);
    shadow.setLightDirection({0, 10, -3}, {0, 0, 0});
    shadow.addCaster(sphere({0, 0, 0}, 10.0f), *camera->GetViewMatrix(), 1, 1, 1);
    // This sphere is 188 units behind the viewer. It is added as invisible, so it enlarges the
    // volume to fit but leaves the depth bounds at those of the first sphere, 502 to 522.
    shadow.addCaster(sphere({0, 0, -700}, 10.0f), *camera->GetViewMatrix(), 0, 1, 0);
    ASSERT_EQ(shadow.fitToView(shadow.kind, camera), 0);
    EXPECT_GE(shadow.activeCascades, 1);
    EXPECT_LE(shadow.activeCascades, 4);
    // Only matrices below activeCascades are checked, as the number of cascades in use is left
    // open between 1 and 4.
    for (int i = 0; i < shadow.activeCascades; ++i) EXPECT_TRUE(isFinite(shadow.cascadeMatrices[i])) << i;
    camera->Release();
}

TEST(ParallelLightShadowTest, NeverSizedDropShadowHasNoCascades)
{
    SceneTestApp testApp;
    Vurne::ICamera* camera = testApp.device().CreateCamera();
    const Vector3D lights[] = {{0, 10, 0}, {0, 0, -10}};  // warped, uniform
    for (const Vector3D& light : lights) {
        CParallelLightShadow shadow(CParallelLightShadow::kDropShadow);
        shadow.reset();
        // A leftover count that the fit has to clear; without it, a fit that never touched the
        // field could pass.
        shadow.activeCascades = 3;
        shadow.setLightDirection(light, {0, 0, 0});
        shadow.addCaster(sphere({0, 0, 0}, 10.0f), *camera->GetViewMatrix(), 1, 1, 1);
        // The fit itself still succeeds without a map size, and only the cascades are dropped.
        EXPECT_EQ(shadow.fitToView(shadow.kind, camera), 0);
        EXPECT_EQ(shadow.activeCascades, 0);
        EXPECT_TRUE(shadow.cascadeMatrices.empty());
    }
    camera->Release();
}

// Nine requested cascades are cut to four, and the size list follows the capped count. The last
// entry keeps the full height of 128. No device is needed, since only sizes are recorded.
TEST(ParallelLightShadowTest, MapSizeCapsTheCascades)
{
    CParallelLightShadow drop(CParallelLightShadow::kDropShadow);
    drop.setMapSize(256, 128, 9);
    EXPECT_EQ(drop.cascadeCount, 4);
    ASSERT_EQ(drop.cascadeSizes.size(), 4u);
    EXPECT_EQ(drop.cascadeSizes[3].height, 128);
    CParallelLightShadow self(CParallelLightShadow::kSelfShadow);
    self.setMapSize(512, 512, 4);
    EXPECT_EQ(self.cascadeCount, 0) << "the self shadow never has cascades";
    EXPECT_EQ(self.mapWidth, 512);
}

}  // namespace
