#pragma once
// SFrustum: the six planes of a camera's view volume in view space (near,
// far, then the four sides), each facing into the volume; and the test
// that tells whether a model subset lies wholly outside a set of planes.
#include <array>

#include "Vurne/CPlane.h"
#include "Vurne/Matrix4x4.h"

namespace Vurne {
class ICamera;
}

namespace Vaskel {

struct SModelSubset;

using FrustumPlanes = std::array<Vurne::CPlane, 6>;

struct SFrustum {
    // The planes of the camera's current view volume; the perspective side
    // planes follow its field of view (degrees) and aspect, the orthographic
    // ones its view width and height.
    static SFrustum fromCamera(Vurne::ICamera& camera);

    FrustumPlanes planes;
};

// 1 when the subset's bounds, placed by their frames' skin matrices and
// then by view, lie wholly outside the planes; else 0. A subset without
// bounds, or with a bound that has no frame or an unknown shape, is never
// outside; bounds placed by a matrix that flattens an axis are ignored.
// Spheres are merged into one before the test; a box inside the planes
// decides at once. Makes no allocation.
int isSubsetOutside(const SModelSubset& subset, const Vurne::Matrix4x4& view, const FrustumPlanes& planes);

}  // namespace Vaskel
