/*
 * Orbits a particle by keeping one radius and one turn angle per axis. setup resets the whole
 * object, then picks the staged radii, the first angles and the spin values; update ages the
 * radius over the particle's life, integrates the angles and restarts an axis whose period has
 * ended. orbitOffset turns the current radii and angles into a displacement and changes no state.
 */
#include "Particle/CGlobalRotate.h"

#include <cmath>

#include "Particle/CParticle.h"
#include "Particle/ParticlePicks.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Vector3D;

float& component(Vector3D& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

Vector3D multiply(const Vector3D& a, const Vector3D& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

Vector3D pickRadius(CParticle& system, const SParticleXyz<SParticleRangedFloat>& value)
{
    const float x = pickRanged(system, value.x);
    const float y = pickRanged(system, value.y);
    const float z = pickRanged(system, value.z);
    return {x, y, z};
}

const SParticleAngularAxis& angularAxis(const SParticleParameter& p, int axis)
{
    return axis == 0   ? p.turn_angular_velocity_x
           : axis == 1 ? p.turn_angular_velocity_y
                       : p.turn_angular_velocity_z;
}

}  // namespace

void CGlobalRotate::setup(CParticle& system, float life, int index, int count)
{
    *this = CGlobalRotate();
    // The picks run in a fixed order: radii, first angles, then velocity, acceleration, resist and
    // period axis by axis. Swapping these calls would change which random draw feeds which value.
    setupRadius(system);
    radiusDuration = life;
    // Gives orbitOffset a valid radius before the first update.
    radius = staged.start;
    setupFirstAngles(system, index, count);

    for (int axis = 0; axis < 3; ++axis) {
        const SParticleAngularAxis& record = angularAxis(system.parameter(), axis);
        component(velocity, axis) = pickSigned(system, record.velocity);
        component(acceleration, axis) = pickSigned(system, record.acceleration);
        component(k, axis) = pickResistFactor(system, record.velocity_resist);
        component(addResist, axis) = record.velocity_resist.add_resist;
        period[axis] = pickCycle(system, record.frame, life);
    }
    spawnVelocity = velocity;
    spawnAcceleration = acceleration;
    spawnK = k;
    spareVectors[0] = velocity;
}

void CGlobalRotate::setupRadius(CParticle& system)
{
    const SParticleParameter& p = system.parameter();
    staged.start = pickRadius(system, p.turn_radius);
    staged.useMiddle = p.turn_radius_use_middle;
    staged.middle = staged.start;
    if (staged.useMiddle) {
        staged.middle = pickRadius(system, p.turn_radius_middle);
        // Type 1 makes the picked value a factor of the start: a start of 2 and a pick of 1.5 give
        // 3. Otherwise the pick is the radius itself.
        if (p.turn_radius_middle_exe_type == 1) staged.middle = multiply(staged.middle, staged.start);
        staged.timing = p.turn_radius_middle_timing;
        staged.middleTempo = p.turn_radius_middle_tempo;
    }
    useEnd = p.turn_radius_use_end;
    staged.end = staged.middle;
    if (useEnd) {
        staged.end = pickRadius(system, p.turn_radius_end);
        if (p.turn_radius_end_exe_type == 1) staged.end = multiply(staged.end, staged.start);
        // Scales the finished middle. With a start of 2 and a middle of 3, a pick of 2 ends at 6
        // here, while type 1 ends at 4.
        if (p.turn_radius_end_exe_type == 2) staged.end = multiply(staged.end, staged.middle);
        staged.endTempo = p.turn_radius_end_tempo;
    }
}

void CGlobalRotate::setupFirstAngles(CParticle& system, int index, int count)
{
    const SParticleParameter& p = system.parameter();
    // The first flag that is set wins: absolute, uniform, random. With none of them the angles
    // keep their value from the reset in setup.
    if (p.turn_first_angle_use_absolute_vector) {
        angles = {p.turn_first_angle.x, p.turn_first_angle.y, p.turn_first_angle.z};
    } else if (p.turn_first_angle_use_uniform) {
        // Spreads the particles evenly over a full turn: with a count of 4, index 1 gets 90
        // degrees plus the first value. All three axes share this angle and differ only by their
        // own spread. A count of 0 or less is taken as 1, which avoids a division by zero.
        const float share = 360.0f / static_cast<float>(count > 0 ? count : 1) * static_cast<float>(index) +
                            p.turn_first_angle_uniform_first_value;
        const float spread = p.turn_first_angle_uniform_duration;
        angles.z = share + system.pickFloat(0.0f, spread);
        angles.y = share + system.pickFloat(0.0f, spread);
        angles.x = share + system.pickFloat(0.0f, spread);
    } else if (p.turn_first_angle_use_random) {
        angles.z = system.pickFloat(0.0f, 360.0f);
        angles.y = system.pickFloat(0.0f, 360.0f);
        angles.x = system.pickFloat(0.0f, 360.0f);
    }
    spawnAngles = angles;
    baseAngle[0] = angles.x;
    baseAngle[1] = angles.y;
    baseAngle[2] = angles.z;
}

void CGlobalRotate::update(float step)
{
    radiusElapsed += step;
    if (radiusDuration > 0.0f) {
        const float t = radiusElapsed / radiusDuration;
        radius = useEnd ? staged.at(t) : staged.atWithoutEnd(t);
    } else {
        radius = staged.start;
    }

    for (int axis = 0; axis < 3; ++axis) {
        elapsed[axis] += step;
        // The negated comparison also skips an axis whose radius is NaN. The axis' clock has
        // already moved on, so its period keeps running while it does not turn.
        if (!(std::fabs(component(radius, axis)) > kTinyTime)) continue;
        // Mind the local names: v is the acceleration and a the velocity, passed in the order
        // integrateSpin takes them.
        const float v = component(acceleration, axis);
        const float kk = component(k, axis);
        const float b = component(addResist, axis);
        const float a = component(velocity, axis);
        accumulateSlices(elapsed[axis] * kFramesPerMs, sliceCount[axis], baseAngle[axis],
                         component(angles, axis),
                         [&](float s0, float s1) { return integrateSpin(v, kk, b, a, s0, s1); });
    }
    for (int axis = 0; axis < 3; ++axis) {
        // The margin of kTinyTime lets a period end that rounding left just short. The reached
        // angle becomes the new base so that the turn goes on without a jump, and the slice count
        // must return to 0 together with the clock it belongs to.
        if (hasPeriod(period[axis]) && period[axis] - elapsed[axis] < kTinyTime) {
            elapsed[axis] = 0.0f;
            baseAngle[axis] = component(angles, axis);
            sliceCount[axis] = 0;
        }
    }
}

float CGlobalRotate::timeToPeriod(int axis) const
{
    return hasPeriod(period[axis]) ? period[axis] - elapsed[axis] : 0.0f;
}

Vector3D CGlobalRotate::orbitOffset() const
{
    // Each radius is laid at right angles to its own turn axis, since a vector along the axis
    // would not move. With radii (1, 2, 3) and all angles 0 the sum is (3, 1, 2).
    Vector3D p(0.0f, radius.x, 0.0f);
    if (angles.x != 0.0f) p.TransformNormal(Vurne::Matrix4x4::RotationX(angles.x));
    Vector3D q(0.0f, 0.0f, radius.y);
    if (angles.y != 0.0f) q.TransformNormal(Vurne::Matrix4x4::RotationY(angles.y));
    Vector3D r(radius.z, 0.0f, 0.0f);
    if (angles.z != 0.0f) r.TransformNormal(Vurne::Matrix4x4::RotationZ(angles.z));
    return p + q + r;
}

}  // namespace Vaskel::Particle
