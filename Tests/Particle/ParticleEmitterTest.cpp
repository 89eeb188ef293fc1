// Where the emitter puts particles: every shape, with the geometry checked
// per particle (k of N) and for the random shapes over many particles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Particle/CParticleEmitter.h"
#include "ParticleTestSupport.h"

namespace {

using namespace ParticleTest;
using Vaskel::CParticle;
using Vaskel::SParticleDefinition;
using Vurne::Vector3D;

constexpr float kTolerance = 1e-3f;

// The tolerance is absolute and suits coordinates up to 20, where rounding in sines, cosines and
// rotations stays well below it. A NaN fails the comparison and so never counts as near.
bool near(float a, float b)
{
    return std::fabs(a - b) < kTolerance;
}

// How many of the three coordinates lie on a face of the box (-10..20,
// -5..5, 1..3).
int coordinatesOnFaces(const Vector3D& p)
{
    // Each bracket gives 0 or 1 for one axis, so a point on a face scores at least 1, on an edge
    // at least 2 and at a corner 3.
    return (near(p.x, -10.0f) || near(p.x, 20.0f)) + (near(p.y, -5.0f) || near(p.y, 5.0f)) +
           (near(p.z, 1.0f) || near(p.z, 3.0f));
}

// Faces count as inside, widened by the tolerance, so points from the face and edge modes pass as
// well.
bool insideBox(const Vector3D& p)
{
    return p.x >= -10.0f - kTolerance && p.x <= 20.0f + kTolerance && p.y >= -5.0f - kTolerance &&
           p.y <= 5.0f + kTolerance && p.z >= 1.0f - kTolerance && p.z <= 3.0f + kTolerance;
}

void box(SParticleDefinition& d, int mode, int faces)
{
    auto& p = d.parameter;
    p.location_use_bounding_box = 1;
    // The order is left, right, top, bottom, then the two z faces with the larger first. Top is at
    // y -5 here and bottom at 5, which is why the top face case expects -5.
    p.location_box_size = {-10.0f, 20.0f, -5.0f, 5.0f, 3.0f, 1.0f};
    p.location_box_make_type = mode;
    // faces holds one bit per face. The first four members take bits 0 to 3 in order, but the last
    // two are crossed: bit 5 fills the fifth and bit 4 the sixth. 63 sets all six, 0 none.
    p.location_box_aspect = {faces & 1,        (faces >> 1) & 1, (faces >> 2) & 1,
                             (faces >> 3) & 1, (faces >> 5) & 1, (faces >> 4) & 1};
}

struct SEmitterCase {
    const char* name;
    int count;
    std::function<void(SParticleDefinition&)> change;
    // Checks particle k's point (of count).
    std::function<bool(int k, const Vector3D& p)> holds;
};

const SEmitterCase kEmitterCases[] = {
    {"NoShapeLeavesTheOrigin", 5, [](SParticleDefinition&) {},
     [](int, const Vector3D& p) { return p == Vector3D(); }},
    {"PointIsTheOrigin", 5, [](SParticleDefinition& d) { d.parameter.location_use_bounding_point = 1; },
     [](int, const Vector3D& p) { return p == Vector3D(); }},
    {"CircleOfFourQuarters", 4,
     [](SParticleDefinition& d) {
         d.parameter.location_use_bounding_circle = 1;
         d.parameter.location_circle_radius = 10.0f;
         d.parameter.location_circle_rotate = {0.0f, 0.0f, 1.0f};
     },
     [](int k, const Vector3D& p) {
         // Four particles share the turn, a quarter each: k 1 gives x 0 and a y of size 10, k 2
         // gives x -10. y is compared by size alone, so the case does not fix which way round the
         // circle runs.
         const float angle = 1.5707964f * static_cast<float>(k);
         return near(p.z, 0.0f) && near(p.x, 10.0f * std::cos(angle)) &&
                near(std::fabs(p.y), std::fabs(10.0f * std::sin(angle)));
     }},
    {"ZeroCircleAxisMeansZ", 4,
     [](SParticleDefinition& d) {
         d.parameter.location_use_bounding_circle = 1;
         d.parameter.location_circle_radius = 10.0f;
     },
     [](int k, const Vector3D& p) {
         // No axis is set, so the plane, the radius and the start of k 0 at x 10 are what is
         // checked.
         return near(p.z, 0.0f) && near(p.Length(), 10.0f) && (k != 0 || near(p.x, 10.0f));
     }},
    {"CircleAboutXLiesInTheYZPlane", 8,
     [](SParticleDefinition& d) {
         d.parameter.location_use_bounding_circle = 1;
         d.parameter.location_circle_radius = 4.0f;
         // The axis has length 2 but the radius must stay 4, so only its direction may count.
         d.parameter.location_circle_rotate = {2.0f, 0.0f, 0.0f};
     },
     [](int, const Vector3D& p) { return near(p.x, 0.0f) && near(p.Length(), 4.0f); }},
    {"CircleStepsBySpectrumOne", 3,
     [](SParticleDefinition& d) {
         d.parameter.location_use_bounding_circle = 1;
         d.parameter.location_circle_radius = 1.0f;
         d.parameter.location_circle_rotate = {0.0f, 0.0f, 1.0f};
         d.parameter.location_circle_spectrum_type = 1;
         d.parameter.location_circle_first_angle = 180.0f;
         d.parameter.location_circle_interval_angle = 90.0f;
     },
     [](int k, const Vector3D& p) {
         // The first angle is 180 degrees and each particle adds 90: k 0 is at x -1, k 1 at x 0
         // and k 2 at x 1. The step does not come from the count; three particles sharing a full
         // turn would be 120 degrees apart.
         const float angle = 3.1415927f + 1.5707964f * static_cast<float>(k);
         return near(p.x, std::cos(angle)) && near(std::fabs(p.y), std::fabs(std::sin(angle)));
     }},
    {"RandomRadiusStaysWithinTheCircle", 50,
     [](SParticleDefinition& d) {
         d.parameter.location_use_bounding_circle = 1;
         d.parameter.location_circle_radius = 10.0f;
         // The points are random, so only what holds for all of them is checked: the plane and the
         // upper limit of the distance.
         d.parameter.location_circle_make_type = 1;
         d.parameter.location_circle_spectrum_type = 2;
     },
     [](int, const Vector3D& p) { return near(p.z, 0.0f) && p.Length() <= 10.0f + kTolerance; }},
    {"SphereGridOfTwoGoesFromStartToEnd", 2,
     [](SParticleDefinition& d) {
         d.parameter.location_use_bounding_sphere = 1;
         d.parameter.location_sphere_radius = 5.0f;
     },
     [](int k, const Vector3D& p) {
         // Latitude 90 (the start) lies on the equator, 180 (the end) at the bottom.
         return k == 0 ? near(p.y, 0.0f) && near(p.Length(), 5.0f) : near(p.y, -5.0f);
     }},
    {"SphereGridPointsLieOnTheSphere", 11,
     [](SParticleDefinition& d) {
         // 11 is prime, so the points cannot fill a grid of several equal rows; each must still
         // lie on the surface.
         d.parameter.location_use_bounding_sphere = 1;
         d.parameter.location_sphere_radius = 3.0f;
     },
     [](int, const Vector3D& p) { return near(p.Length(), 3.0f); }},
    {"RandomSphereRadiusStaysInside", 40,
     [](SParticleDefinition& d) {
         d.parameter.location_use_bounding_sphere = 1;
         d.parameter.location_sphere_radius = 3.0f;
         d.parameter.location_sphere_make_type = 1;
         d.parameter.location_sphere_spectrum_type = 2;
     },
     [](int, const Vector3D& p) { return p.Length() <= 3.0f + kTolerance; }},
    {"BoxInside", 60, [](SParticleDefinition& d) { box(d, 1, 0); },
     [](int, const Vector3D& p) { return insideBox(p); }},
    {"BoxTopFaceOnly", 60,
     [](SParticleDefinition& d) { box(d, 0, Vaskel::Particle::CParticleEmitter::kTop); },
     [](int, const Vector3D& p) { return near(p.y, -5.0f) && insideBox(p); }},
    {"BoxFacesPutOneCoordinateOnAFace", 60, [](SParticleDefinition& d) { box(d, 0, 63); },
     [](int, const Vector3D& p) { return coordinatesOnFaces(p) >= 1 && insideBox(p); }},
    {"BoxEdgesPutTwoCoordinatesOnFaces", 60, [](SParticleDefinition& d) { box(d, 2, 63); },
     [](int, const Vector3D& p) { return coordinatesOnFaces(p) >= 2 && insideBox(p); }},
    {"BoxWithoutFacesEmitsAtTheOrigin", 10, [](SParticleDefinition& d) { box(d, 0, 0); },
     [](int, const Vector3D& p) { return p == Vector3D(); }},
    {"BoxEdgesWithoutFacesEmitAtTheOrigin", 10, [](SParticleDefinition& d) { box(d, 2, 0); },
     [](int, const Vector3D& p) { return p == Vector3D(); }},
    {"BoxRotatedAboutZ", 30,
     [](SParticleDefinition& d) {
         box(d, 0, Vaskel::Particle::CParticleEmitter::kRight);
         d.parameter.location_box_rotate = {0.0f, 0.0f, 90.0f};
     },
     // The right face x = 20 turns onto y = +-20.
     [](int, const Vector3D& p) { return near(std::fabs(p.y), 20.0f); }},
};

class ParticleEmitterTest : public ParticleFixture, public testing::WithParamInterface<SEmitterCase> {};

TEST_P(ParticleEmitterTest, PlacesEveryParticle)
{
    SParticleDefinition definition = makeDefinition(GetParam().count);
    GetParam().change(definition);
    CParticle* system = make(definition);
    ASSERT_NE(system, nullptr);
    for (const auto* particle : system->particles()) {
        // The test does not advance the system, so this is the point the emitter gave the
        // particle. The particle's own index serves as k, so the order of the list does not
        // matter.
        const Vector3D& p = particle->getPosition();
        EXPECT_TRUE(GetParam().holds(particle->getIndex(), p))
            << "particle " << particle->getIndex() << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
    }
}

// These become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, ParticleEmitterTest, testing::ValuesIn(kEmitterCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
