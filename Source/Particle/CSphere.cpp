/*
 * Tests a particle's position against a sphere centred on the origin and applies the configured
 * reaction in place. setup must run first, since it turns the test on and opens the sound that
 * collide plays; without an owner only the sound is dropped.
 */
#include "Particle/CSphere.h"

#include "Particle/CParticle.h"
#include "Particle/ParticleFields.h"
#include "Particle/TouchMode.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Vector3D;

// +1 when r and u point strictly opposite ways along an axis, else -1.
float bounceSign(float r, float u)
{
    // A zero on either side gives -1, so that axis turns round.
    return (r < 0.0f && u > 0.0f) || (r > 0.0f && u < 0.0f) ? 1.0f : -1.0f;
}

}  // namespace

CSphere::CSphere(CParticle* system) : owner(system) {}

int CSphere::setup(const SParticleParameter& p)
{
    if (!p.move_use_sphere_range) {
        enabled = 0;
        return 0;
    }
    enabled = 1;
    radius = p.move_sphere_range_radius;
    restitution = p.move_sphere_range_restitution;
    mode = touchModeOf(p.move_sphere_range_touch_action, true, mode);
    touchSound = particleText(p.move_sphere_range_touch_sound_filename,
                              sizeof p.move_sphere_range_touch_sound_filename);
    if (owner) owner->openSound(touchSound);
    return 0;
}

int CSphere::collide(Vector3D& position, Vector3D& previousPosition, Vector3D& velocity, Vector3D& direction)
{
    if (!enabled || position.Length() < radius) return 0;
    if (owner) owner->playSound(touchSound, 0);
    if (mode == kTouchVanish) return kTouchVanish;
    if (mode == kTouchBounce) {
        const Vector3D u = Vector3D(previousPosition - position).Normalize();
        Vector3D n = Vector3D(position).Normalize();
        // The normal is turned to the side the particle came from.
        if (u.Dot(n) < 0.0f) n = Vector3D(-position).Normalize();
        Vector3D r = n;
        r.Reflect(-u);
        position = Vector3D(position).Normalize() * radius;
        velocity = {velocity.x * bounceSign(r.x, u.x) * restitution,
                    velocity.y * bounceSign(r.y, u.y) * restitution,
                    velocity.z * bounceSign(r.z, u.z) * restitution};
        // A zero direction means none is in use, and it stays zero.
        if (direction != Vector3D()) {
            Vector3D normal = n;
            direction = normal.Reflect(direction) * restitution;
        }
        return kTouchBounce;
    }
    if (mode == kTouchWrap) {
        // With radius 10, (12, 0, 0) moves to (-10, 0, 0); velocity is kept.
        position = Vector3D(-position).Normalize() * radius;
        return kTouchWrap;
    }
    return kTouchNone;
}

}  // namespace Vaskel::Particle
