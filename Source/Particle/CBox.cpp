/*
 * Tests a particle against the six planes of an axis-aligned box and applies the response of a
 * touched face. setup copies the faces from the parameters; collide then walks a fixed table of
 * rules and edits the caller's vectors in place. Vanish and wrap end the walk at once, while
 * bounces add up, so a particle in a corner can bounce off several faces in one call.
 */
#include "Particle/CBox.h"

#include "Particle/CParticle.h"
#include "Particle/ParticleFields.h"
#include "Particle/TouchMode.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Vector3D;

// How each face is tested, in testing order: its axis, whether it is an
// upper limit, the face it wraps to and its inward normal.
struct SFaceRule {
    CBox::EFace face;
    int axis;
    bool upper;
    CBox::EFace opposite;
    Vector3D normal;
};

// The order decides which response wins in a corner: with left set to wrap and top to vanish, a
// particle past both wraps, because left is tested first.
constexpr SFaceRule kFaceRules[] = {
    {CBox::kLeft, 0, false, CBox::kRight, {1.0f, 0.0f, 0.0f}},
    {CBox::kRight, 0, true, CBox::kLeft, {-1.0f, 0.0f, 0.0f}},
    {CBox::kTop, 1, true, CBox::kBottom, {0.0f, -1.0f, 0.0f}},
    {CBox::kBottom, 1, false, CBox::kTop, {0.0f, 1.0f, 0.0f}},
    {CBox::kBack, 2, true, CBox::kFront, {0.0f, 0.0f, -1.0f}},
    {CBox::kFront, 2, false, CBox::kBack, {0.0f, 0.0f, 1.0f}},
};

float& component(Vector3D& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

template <class T>
const T& sideOf(const SParticleSixSides<T>& sides, CBox::EFace face)
{
    switch (face) {
        case CBox::kLeft:
            return sides.left;
        case CBox::kRight:
            return sides.right;
        case CBox::kTop:
            return sides.top;
        case CBox::kBottom:
            return sides.bottom;
        case CBox::kFront:
            return sides.front;
        default:
            return sides.back;
    }
}

}  // namespace

CBox::CBox(CParticle* system) : owner(system) {}

int CBox::setup(const SParticleParameter& p)
{
    if (!p.move_use_box_range) {
        enabled = 0;
        return 0;
    }
    enabled = 1;
    for (int i = 0; i < kFaces; ++i) {
        const auto face = static_cast<EFace>(i);
        SFace& f = faces[i];
        f.coordinate = sideOf(p.move_box_range_size, face);
        f.enabled = sideOf(p.move_box_range_aspect, face) != 0 ? 1 : 0;
        if (!f.enabled) continue;
        f.restitution = sideOf(p.move_box_range_restitution, face);
        f.mode = touchModeOf(sideOf(p.move_box_range_touch_action, face), true, f.mode);
        const SParticleText256& sound = sideOf(p.move_box_range_touch_sound_files, face);
        f.touchSound = particleText(sound.text, sizeof sound.text);
        if (owner) owner->openSound(f.touchSound);
    }
    return 0;
}

int CBox::collide(Vector3D& position, Vector3D& previousPosition, Vector3D& velocity, Vector3D& direction)
{
    if (!enabled) return 0;
    int result = kTouchNone;
    for (const SFaceRule& rule : kFaceRules) {
        SFace& f = faces[rule.face];
        if (!f.enabled) continue;
        float& at = component(position, rule.axis);
        // A right face at 10 is touched from x = 10 upwards, a left face at -10 from x = -10
        // downwards.
        const bool touches = rule.upper ? at >= f.coordinate : at <= f.coordinate;
        if (!touches) continue;
        if (owner) owner->playSound(f.touchSound, 0);
        if (f.mode == kTouchVanish) return kTouchVanish;
        if (f.mode == kTouchWrap) {
            at = faces[rule.opposite].coordinate;
            return kTouchWrap;
        }
        // Any other mode has only made its sound by now; the motion and the result stay as they
        // are and the later faces are still tested.
        if (f.mode != kTouchBounce) continue;
        float& speed = component(velocity, rule.axis);
        // With a restitution of 0.5, a speed of 8 into the right face becomes -4.
        speed = -speed * f.restitution;
        if (direction != Vector3D()) {
            Vector3D normal = rule.normal;
            // A normalised copy is reflected, so the old length of the direction does not carry
            // over. The test above keeps a zero direction, which has no unit vector, out of this.
            direction = normal.Reflect(Vector3D(direction).Normalize()) * f.restitution;
        }
        at = f.coordinate;
        // Both positions go onto the plane, so the depth of the penetration does not remain as a
        // movement between them.
        component(previousPosition, rule.axis) = f.coordinate;
        result = kTouchBounce;
    }
    return result;
}

}  // namespace Vaskel::Particle
