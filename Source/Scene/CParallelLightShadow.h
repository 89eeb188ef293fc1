#pragma once
// CParallelLightShadow: the matrices of one directional light's shadow map,
// fitted once per frame to the shadow casters and the scene camera's view.
// A scene owns two: the self shadow (kind 1), one orthographic map fitted
// tightly around the casters, and the drop shadow (kind 2), a perspective-
// warped map split into up to four cascades along the view.
//
// Frame: setLightDirection (any time before the fit), addCaster for every
// bounding volume during cull, fitToView, then the matrices are read; the
// scene's render ends the frame with reset. A fit that finds nothing keeps
// the previous matrices. Row vectors, left-handed, angles in degrees.
// Storage is kept across frames: a steady frame allocates nothing.
#include <array>
#include <vector>

#include "Scene/SShadowCaster.h"
#include "Vurne/CBoxAABB.h"
#include "Vurne/CPlane.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector3D.h"

namespace Vurne {
class ICamera;
}

namespace Vaskel {

struct SBoundingVolume;
struct SWarpedCascades;
struct SWarpedVolume;

using SliceCorners = std::array<Vurne::Vector3D, 8>;

// Split distances of the practical split scheme: near, count - 1 blends of
// the logarithmic and the uniform split (lambda clamped to 0..1 weighs the
// logarithmic one), far. Counts 0 and 1 give near and far only.
void computeSplits(float nearZ, float farZ, unsigned count, float lambda, std::vector<float>& out);
// The eight corners of the slice [nearZ, farZ] of a view frustum (fov in
// degrees), pushed 5 % away from their centroid: near quad, then far quad.
void getFrustumSliceCorners(float fovDegrees, const Vurne::Vector3D& eye, const Vurne::Matrix4x4& view,
                            float aspect, float nearZ, float farZ, SliceCorners& out);
// The same for a 90-degree frustum running along the view's y axis.
void getWarpedSliceCorners(const Vurne::Vector3D& eye, const Vurne::Matrix4x4& view, float aspect,
                           float nearZ, float farZ, SliceCorners& out);

class CParallelLightShadow {
public:
    static constexpr int kSelfShadow = 1;
    static constexpr int kDropShadow = 2;
    static constexpr unsigned kMaxCascades = 4;

    struct SCascadeSize {
        int width = 0;
        int height = 0;
    };

    explicit CParallelLightShadow(int shadowKind);
    virtual ~CParallelLightShadow() = default;

    // The light shines from `from` towards `to`.
    void setLightDirection(const Vurne::Vector3D& from, const Vurne::Vector3D& to);
    // Adds the volume's box when the part casts or receives this shadow; a
    // visible volume also widens the camera-depth bounds. Volumes of another
    // kind, or placed by a matrix with a zero or negative scale, add nothing.
    void addCaster(const SBoundingVolume& volume, const Vurne::Matrix4x4& cameraView, int receivesShadow,
                   int castsShadow, int visible);
    // Computes the light view, projection, planes and (kind 2) cascades from
    // the casters: 0, or -1 when nothing casts (the matrices stay as they were).
    int fitToView(const int& shadowKind, Vurne::ICamera* camera);
    // The map size; for kind 2 also the cascade count (at most 4) and every
    // cascade's size.
    void setMapSize(int width, int height, unsigned cascades = 0);
    // End of frame: no casters, empty depth bounds.
    void reset();

    std::vector<SShadowCaster> casters;
    Vurne::CBoxAABB depthBounds;
    Vurne::Matrix4x4 lightView;
    Vurne::Matrix4x4 lightProjection;
    int activeCascades = 0;
    int cascadeCount = 0;
    float splitLambda = 0.8f;
    float cascadeMargin = 10.0f;
    std::vector<Vurne::Matrix4x4> cascadeMatrices;
    std::vector<SCascadeSize> cascadeSizes;
    int mapWidth = 1024;
    int mapHeight = 1024;
    std::array<Vurne::CPlane, 6> planes;
    int kind;
    Vurne::Vector3D up;
    Vurne::Vector3D direction;

private:
    int fitUniform(const int& shadowKind, Vurne::ICamera& camera, float nearZ, float farZ);
    int fitWarped(const int& shadowKind, Vurne::ICamera& camera, float nearZ, float farZ, float cosGamma,
                  const Vurne::Vector3D& viewDirection);
    void fitCascadesAlongView(const SWarpedCascades& frame, Vurne::ICamera& camera,
                              const Vurne::Vector3D& eye, const Vurne::CBoxAABB& inCameraView, float nearZ,
                              float farZ);
    void fitCascadesAlongWarp(const SWarpedCascades& frame, const SWarpedVolume& volume);
    void finishCascade(const SWarpedCascades& frame, Vurne::Matrix4x4 cascade);
    void widenDepthBounds(const SBoundingVolume& volume, const Vurne::Matrix4x4& viewOfVolume, float radius);

    std::vector<float> m_splits;  // kept between frames
};

}  // namespace Vaskel
