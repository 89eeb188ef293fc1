/*
 * Moves a particle by its velocity, an attraction along a direction, and gravity. setup picks the
 * values and clears the direction, so setupDirection has to follow it, with the position already
 * set because two of its modes read it. update integrates from basePosition, with elapsed time
 * converted to frames, and restart makes the current state the new origin.
 */
#include "Particle/CMove.h"

#include <algorithm>
#include <cmath>

#include "Particle/CParticle.h"
#include "Particle/ParticlePicks.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

// Below this squared length an axis counts as missing.
constexpr float kTinyAxis = 1.1754944e-38f;

Vector3D multiply(const Vector3D& a, const Vector3D& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

Vector3D pickResist(CParticle& system, const SParticleXyz<SParticleResist>& regist)
{
    const float x = pickResistFactor(system, regist.x);
    const float y = pickResistFactor(system, regist.y);
    const float z = pickResistFactor(system, regist.z);
    return {x, y, z};
}

Vector3D pickTarget(CParticle& system, const SParticleXyz<SParticleRangedFloat>& value)
{
    const float x = pickRanged(system, value.x);
    const float y = pickRanged(system, value.y);
    const float z = pickRanged(system, value.z);
    return {x, y, z};
}

}  // namespace

void CMove::setup(CParticle& system, float life)
{
    const SParticleParameter& p = system.parameter();
    velocity = pickSigned(system, p.move_velocity);
    currentVelocity = velocity;

    attraction = {};
    attraction.start = pickSigned(system, p.move_attract);
    attraction.useMiddle = p.move_attract_use_middle;
    attraction.middle = attraction.start;
    if (attraction.useMiddle) {
        attraction.middle = pickSigned(system, p.move_attract_middle);
        // Type 1 scales the start axis by axis: a start of (2, 0, 1) and a pick of (3, 3, 3) give
        // (6, 0, 3).
        if (p.move_attract_middle_exe_type == 1)
            attraction.middle = multiply(attraction.middle, attraction.start);
        attraction.timing = p.move_attract_middle_timing;
        attraction.middleTempo = p.move_attract_middle_tempo;
    }
    attraction.end = attraction.middle;
    if (p.move_attract_use_end) {
        attraction.end = pickSigned(system, p.move_attract_end);
        if (p.move_attract_end_exe_type == 1) attraction.end = multiply(attraction.end, attraction.start);
        // Without a middle stage the middle equals the start, and types 1 and 2 then give the same
        // end.
        if (p.move_attract_end_exe_type == 2) attraction.end = multiply(attraction.end, attraction.middle);
        attraction.endTempo = p.move_attract_end_tempo;
    }
    power = pickSigned(system, p.move_attract_power);

    // The sign of the acceleration is dropped, so only the sign of the factor decides whether the
    // particle is pulled down or up.
    gravity = p.move_use_gravity ? std::fabs(p.move_gravity_acceleration) : 0.0f;
    gravityFactor = p.move_use_gravity ? p.move_gravity_factor : 0.0f;
    restartGravity = gravity;

    acceleration = pickSigned(system, p.move_acceleration);
    k = pickResist(system, p.move_regist);
    addResist = {p.move_regist.x.add_resist, p.move_regist.y.add_resist, p.move_regist.z.add_resist};
    elapsed = 0.0f;
    duration = life;
    direction = {};
}

void CMove::setupDirection(CParticle& system, int index, int count)
{
    const SParticleParameter& p = system.parameter();
    direction = {};
    if (p.move_use_base_point) {
        // Points away from the origin: a particle at (3, 0, 4) gets (0.6, 0, 0.8). At the origin
        // itself there is no such direction and the cleared one stays.
        if (position.LengthSq() > 0.0f) direction = Vector3D(position).Normalize();
    } else if (p.move_use_absolute_vector) {
        direction = (pickTarget(system, p.move_absolute_vector) - position).Normalize();
    } else if (p.move_use_circle) {
        direction = circleDirection(system, index, count);
    } else if (p.move_use_sphere) {
        direction = sphereDirection(system, index, count);
    }
}

Vector3D CMove::circleDirection(CParticle& system, int index, int count) const
{
    const SParticleParameter& p = system.parameter();
    const float jitter = system.pickFloat(0.0f, p.move_circle_diffuse_duration_angle);
    // The step and its jitter are multiplied by the index, so particle 0 has just the first angle
    // here and the jitter weighs more for later particles.
    float angle = (p.move_circle_diffuse_angle + jitter) * static_cast<float>(index) +
                  p.move_circle_first_diffuse_angle;
    // With order and type 0 the particles also share a full turn: for a count of 4, index 1 gains
    // another 90 degrees.
    if (p.move_circle_diffuse_order == 0 && p.move_circle_diffuse_type == 0)
        angle += 360.0f / static_cast<float>(count > 0 ? count : 1) * static_cast<float>(index);
    else if (p.move_circle_diffuse_order == 1)
        angle += system.pickFloat(0.0f, 360.0f);
    Vector3D axis(p.move_circle_rotate.x, p.move_circle_rotate.y, p.move_circle_rotate.z);
    // A NaN axis fails the comparison too and turns about z.
    axis = axis.LengthSq() >= kTinyAxis ? axis.Normalize() : Vector3D(0.0f, 0.0f, 1.0f);
    // A type other than 0 replaces the angle built above by a random one; the picks made for that
    // angle have still been drawn.
    const float turn = p.move_circle_diffuse_type != 0 ? system.pickFloat(0.0f, 360.0f) : angle;
    return Vector3D(1.0f, 0.0f, 0.0f).TransformNormal(Matrix4x4::RotationAxis(turn, axis));
}

Vector3D CMove::sphereDirection(CParticle& system, int index, int count) const
{
    const SParticleParameter& p = system.parameter();
    // The vector turned below points to the pole, so the added 90 degrees put latitude 0 on the
    // equator. Both picks are made for every type, though only a diffuse type other than 0 uses
    // them.
    const float latitude = pickRanged(system, p.move_sphere_latitude_angle) + 90.0f;
    const float longitude = pickRanged(system, p.move_sphere_longitude_angle);
    float x = 0.0f;
    float y = 0.0f;
    if (p.move_sphere_diffuse_type != 0) {
        x = latitude;
        y = longitude;
    } else if (index == count - 1 && index != 0) {
        // The last particle takes the lower pole; index 0 keeps x = 0, the upper one.
        x = 180.0f;
    } else if (index != 0) {
        // Rows of m particles between the two poles.
        const int m = std::max(1, static_cast<int>(std::floor(std::sqrt(static_cast<float>(count - 2)))));
        // With an index below count, this branch needs a count of at least 3, so the square root
        // gets 1 or more.
        const int row = (index - 1) / m;
        const float h = 1.0f / static_cast<float>(m);
        const float a = 180.0f * h;
        // For a count of 11, m is 3 and a is 60, so the rows tilt by 60, 80 and 100 degrees. Index
        // 5 lies in row 1 and gets x = 80 and y = 360.
        x = (180.0f - 2.0f * a) * h * static_cast<float>(row) + a;
        y = static_cast<float>(index - row - 1) * h * 360.0f;
    }
    return Vector3D(0.0f, 1.0f, 0.0f).TransformNormal(Matrix4x4::RotationZXY(x, y, 0.0f));
}

void CMove::placeAt(const Vector3D& point)
{
    // The previous position moves as well, so the placement does not look like a movement. The
    // elapsed time is left alone; setup and restart are what clear it.
    startPosition = point;
    position = point;
    previousPosition = point;
    basePosition = point;
    sliceCount = 0;
}

Vector3D CMove::sliceIntegral(const Vector3D& kk, float d, float s0, float s1) const
{
    Vector3D pull;
    if (duration > 0.0f) {
        pull = attraction.useMiddle ? integrateAttractStaged(attraction, d, s0, s1)
                                    : integrateAttract(attraction, d, s0, s1);
        pull *= power;
    } else {
        // Without a duration there is nothing to stage the attraction over, so the start value
        // acts evenly: a slice from 10 to 20 contributes 10 times start times power.
        pull = attraction.start * ((s1 - s0) * power);
    }
    return integrateVelocity(velocity, acceleration, kk, addResist, s0, s1) + multiply(direction, pull);
}

void CMove::update(float step)
{
    elapsed += step;
    previousPosition = position;
    const float s = elapsed * kFramesPerMs;
    const float d = duration * kFramesPerMs;
    // The same adjusted factors go into the position and the velocity below, which keeps the two
    // consistent.
    const Vector3D kk(nearOneResist(k.x), nearOneResist(k.y), nearOneResist(k.z));
    accumulateSlices(s, sliceCount, basePosition, position,
                     [&](float s0, float s1) { return sliceIntegral(kk, d, s0, s1); });
    // Gravity is applied in closed form over the whole elapsed time: 0.1 with a factor of 1 lowers
    // the particle by 20 after 20 frames. It is taken from position and not from basePosition,
    // since the next update subtracts the full fall again.
    position.y -= 0.5f * gravity * gravityFactor * s * s;
    currentVelocity = velocityAt(velocity, acceleration, kk, addResist, s);
}

void CMove::restart()
{
    restartGravity = gravity;
    // The clock and slice count return to 0 while the base takes the position reached, so the next
    // update goes on from here. The duration stays, which means the attraction runs through its
    // stages again.
    elapsed = 0.0f;
    sliceCount = 0;
    basePosition = position;
    velocity = currentVelocity;
}

}  // namespace Vaskel::Particle
