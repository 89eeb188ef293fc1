/*
 * Checks particles against a horizontal plane. setup copies the height, restitution, touch mode
 * and sound if the ground is in use; collide answers 0 without contact and the touch mode
 * otherwise, and edits the caller's vectors only for a bounce.
 */
#include "Particle/CGround.h"

#include "Particle/CParticle.h"
#include "Particle/ParticleFields.h"
#include "Particle/TouchMode.h"

namespace Vaskel::Particle {

using Vurne::Vector3D;

CGround::CGround(CParticle* system) : owner(system) {}

int CGround::setup(const SParticleParameter& p)
{
    if (!p.move_use_earth) {
        enabled = 0;
        return 0;
    }
    enabled = 1;
    height = p.move_earth_height;
    restitution = p.move_earth_restitution;
    mode = touchModeOf(p.move_earth_touch_action, false, mode);
    touchSound = particleText(p.move_earth_touch_sound_filename, sizeof p.move_earth_touch_sound_filename);
    if (owner) owner->openSound(touchSound);
    return 0;
}

int CGround::collide(Vector3D& position, Vector3D& previousPosition, Vector3D& velocity, Vector3D& direction)
{
    // Resting exactly on the ground counts as touching it.
    if (!enabled || position.y > height) return 0;
    if (mode == kTouchBounce) {
        // With a restitution of 0.5, a fall at -10 becomes a rise at 5.
        velocity.y = -(restitution * velocity.y);
        if (direction != Vector3D()) {
            Vector3D normal(0.0f, 1.0f, 0.0f);
            direction = normal.Reflect(Vector3D(direction).Normalize()) * restitution;
        }
        position.y = height;
        // Raised together with the position, so the depth below the ground does not count as
        // movement.
        previousPosition.y = height;
    }
    if (owner) owner->playSound(touchSound, 0);
    return mode;
}

}  // namespace Vaskel::Particle
