/*
 * Turns the location settings of a particle system into one birth point per particle. setup picks
 * a single shape and copies its numbers into members; emit then computes a point from them and
 * hands it to the particle, which also moves its motion there. Circle and sphere points can depend
 * on the particle's index and the total count, while box points come from random draws alone. The
 * draws go through the system, so their number and order affect what later draws return. Until
 * setup has run the shape is none and emit changes nothing.
 */
#include "Particle/CParticleEmitter.h"

#include <cmath>

#include "Particle/CParticle.h"
#include "Particle/CParticleObject.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

// Both limits are compared with squared lengths: 1.19e-7 means an axis about 0.00035 long, and
// 0.0001 means a cross product 0.01 long, which for a unit axis is about half a degree away from
// z.
constexpr float kTinyAxis = 1.1920929e-7f;
constexpr float kTinyCross = 0.0001f;

// The two axes other than axis, in x, y, z order.
void otherAxes(int axis, int& first, int& second)
{
    // Axis 0 gives 1 and 2, axis 1 gives 0 and 2, axis 2 gives 0 and 1.
    first = axis == 0 ? 1 : 0;
    second = axis == 2 ? 1 : 2;
}

}  // namespace

CParticleEmitter::CParticleEmitter(CParticle* system) : CFrame("Emitter", system), m_system(system) {}

Vector3D CParticleEmitter::getScale()
{
    CFrame* parent = getParent();
    return parent ? parent->getScale() : Vector3D(1.0f, 1.0f, 1.0f);
}

int CParticleEmitter::setup()
{
    const SParticleParameter& p = m_system->parameter();
    // The order of these tests decides when several flags are set: point wins over circle, circle
    // over sphere, sphere over box.
    if (p.location_use_bounding_point) {
        m_shape = kPoint;
    } else if (p.location_use_bounding_circle) {
        m_shape = kCircle;
        m_circleRadius = p.location_circle_radius;
        const Vector3D axis(p.location_circle_rotate.x, p.location_circle_rotate.y,
                            p.location_circle_rotate.z);
        // A NaN axis fails the comparison too and falls back to z.
        m_circleAxis = axis.LengthSq() >= kTinyAxis ? axis : Vector3D(0.0f, 0.0f, 1.0f);
        m_circleRandomRadius = p.location_circle_make_type != 0;
        m_circleSpectrum = p.location_circle_spectrum_type;
        m_circleFirstAngle = p.location_circle_first_angle;
        m_circleStep = p.location_circle_interval_angle;
        m_circleJitter = p.location_circle_interval_duration_angle;
    } else if (p.location_use_bounding_sphere) {
        m_shape = kSphere;
        m_sphereRadius = p.location_sphere_radius;
        m_sphereRandomRadius = p.location_sphere_make_type != 0;
        m_sphereSpectrum = p.location_sphere_spectrum_type;
        // The 90 added here moves latitudes from -90..90 to 0..180, measured from the +y pole
        // where spherePoint starts its vector. A latitude of 0 becomes 90, on the equator. Both
        // ends of the range need the same shift; without a range the end is the opposite pole at
        // 180.
        m_latitudeStart = p.location_sphere_latitude_angle + 90.0f;
        m_longitudeStart = p.location_sphere_longitude_angle;
        const bool ranged = p.location_sphere_use_base_point_select_range != 0;
        m_latitudeEnd = ranged ? p.location_sphere_latitude_select_range + 90.0f : 180.0f;
        m_longitudeEnd = ranged ? p.location_sphere_longitude_select_range : 360.0f;
    } else if (p.location_use_bounding_box) {
        m_shape = kBox;
        const auto& size = p.location_box_size;
        m_boxNear[0] = size.left;
        m_boxFar[0] = size.right;
        m_boxNear[1] = size.top;
        m_boxFar[1] = size.bottom;
        m_boxNear[2] = size.front;
        m_boxFar[2] = size.back;
        m_boxRotation = {p.location_box_rotate.x, p.location_box_rotate.y, p.location_box_rotate.z};
        const int mode = p.location_box_make_type;
        // Every value other than 0 and 1 selects edges.
        m_boxMode = mode == 0 ? kBoxFaces : mode == 1 ? kBoxInside : kBoxEdges;
        const auto& aspect = p.location_box_aspect;
        // Each axis owns two neighbouring bits, near then far: x has 1 and 2, y has 4 and 8, z has
        // 16 and 32. axisEmits and boxPoint rely on this when they shift by axis * 2.
        m_boxFaces = (aspect.left ? kLeft : 0) | (aspect.right ? kRight : 0) | (aspect.top ? kTop : 0) |
                     (aspect.bottom ? kBottom : 0) | (aspect.front ? kFront : 0) | (aspect.back ? kBack : 0);
    } else {
        m_shape = kNone;
    }
    return 0;
}

int CParticleEmitter::emit(CParticleObject& particle)
{
    // With no shape the particle keeps the emit point it already has; it is not reset to the
    // origin.
    if (m_shape == kNone) return 0;
    particle.setEmitPosition(emissionPoint(particle.getIndex(), m_system->particleCount()));
    return 0;
}

Vector3D CParticleEmitter::emissionPoint(int k, int count)
{
    switch (m_shape) {
        case kCircle:
            return circlePoint(k, count);
        case kSphere:
            return spherePoint(k, count);
        case kBox:
            return boxPoint();
        // A point shape also lands here and is born at the origin of the emitter.
        default:
            return {};
    }
}

float CParticleEmitter::jitter(float range)
{
    return m_system->pickFloat(0.0f, range);
}

Vector3D CParticleEmitter::circlePoint(int k, int count)
{
    // Keeps the division below valid when the count is 0.
    const float n = static_cast<float>(count > 0 ? count : 1);
    float angle = m_circleFirstAngle;
    if (m_circleSpectrum == 0) {
        // Spreads the particles evenly and adds the step once as a fixed offset. With 4 particles,
        // a first angle of 0 and a step of 10, particle 1 gets 90 + 10 = 100 degrees. In the next
        // mode the step is multiplied by the index instead, so particle 3 gets 30. A spectrum type
        // other than 0, 1 or 2 leaves the first angle alone.
        angle += 360.0f / n * static_cast<float>(k) + m_circleStep;
    } else if (m_circleSpectrum == 1) {
        angle += static_cast<float>(k) * m_circleStep;
    } else if (m_circleSpectrum == 2) {
        angle += m_system->pickFloat(0.0f, 360.0f) + m_circleStep;
    }
    Vector3D axis = m_circleAxis;
    axis.Normalize();
    Vector3D side;
    // Finds a direction perpendicular to the axis, which the rotation below then swings around the
    // circle. For an axis along z the cross product vanishes and could not be normalized, so x is
    // used; the negated test sends NaN there too.
    side.Cross(Vector3D(0.0f, 0.0f, 1.0f), axis);
    if (!(side.LengthSq() >= kTinyCross)) side = {1.0f, 0.0f, 0.0f};
    side.Normalize();
    float radius = m_circleRadius;
    // Subtracting a draw from 0 to the radius gives a distance between the full radius and 0. It
    // is taken before the angle jitter, and swapping the two would change which draw each
    // receives.
    if (m_circleRandomRadius) radius = m_circleRadius - jitter(m_circleRadius);
    Vector3D point = side * radius;
    angle += jitter(m_circleJitter);
    point.TransformCoord(Matrix4x4::RotationAxis(angle, axis));
    return point;
}

Vector3D CParticleEmitter::spherePoint(int k, int count)
{
    float latitude = m_latitudeStart;
    float longitude = m_longitudeStart;
    const float latitudeSpan = m_latitudeEnd - m_latitudeStart;
    const float longitudeSpan = m_longitudeEnd - m_longitudeStart;
    if (m_sphereSpectrum == 0) {
        // A grid: the first particle at the start, the last at the end
        // latitude, the others in rows between them.
        if (k == count - 1 && k != 0) {
            latitude = m_latitudeEnd;
        } else if (k != 0 && count > 2) {
            // The count is above 2 here, so g is at least 1 and the divisions by g are valid. With
            // 11 particles g is 3 and particles 1 to 9 form rows q = 0, 1, 2. For a latitude span
            // of 180 starting at 0 the rows lie at 60, 80 and 100, and neighbours in a row are a
            // third of the longitude span apart.
            const int g = static_cast<int>(std::sqrt(static_cast<double>(count - 2)));
            const int q = (k - 1) / g;
            const float r = 1.0f / static_cast<float>(g);
            latitude +=
                r * latitudeSpan + static_cast<float>(q) * r * (latitudeSpan - 2.0f * r * latitudeSpan);
            longitude += longitudeSpan * r * static_cast<float>(k - q - 1);
        }
    } else if (m_sphereSpectrum == 1) {
        const float n = static_cast<float>(count > 0 ? count : 1);
        // Latitude and longitude advance together, which draws a spiral from the start. The last
        // particle stops one step short of the end: with 4 particles it is at three quarters of
        // both spans.
        latitude += latitudeSpan / n * static_cast<float>(k);
        longitude += longitudeSpan / n * static_cast<float>(k);
    } else if (m_sphereSpectrum == 2) {
        latitude = m_system->pickFloat(m_latitudeStart, m_latitudeEnd);
        longitude = m_system->pickFloat(m_longitudeStart, m_longitudeEnd);
    }
    Vector3D point(0.0f, 1.0f, 0.0f);
    // The tilt about x has to act first, because a turn about y leaves the starting vector (0, 1,
    // 0) where it is.
    point.TransformCoord(Matrix4x4::RotationX(latitude) * Matrix4x4::RotationY(longitude));
    if (!m_sphereRandomRadius) return point * m_sphereRadius;
    // Each component gets its own draw, so the point does not stay on the direction computed
    // above.
    point.x *= jitter(m_sphereRadius);
    point.y *= jitter(m_sphereRadius);
    point.z *= jitter(m_sphereRadius);
    return point;
}

bool CParticleEmitter::axisEmits(int axis) const
{
    // 3 << (axis * 2) covers both faces of the axis: 3 for x, 12 for y, 48 for z.
    return (m_boxFaces & (3 << (axis * 2))) != 0;
}

float CParticleEmitter::boxFace(int axis, bool nearFace) const
{
    return nearFace ? m_boxNear[axis] : m_boxFar[axis];
}

float CParticleEmitter::boxUniform(int axis)
{
    return m_system->pickFloat(m_boxNear[axis], m_boxFar[axis]);
}

int CParticleEmitter::pickBoxAxis()
{
    // The drawn axis is used if one of its faces emits. Otherwise the choice passes to the other
    // two, with a coin when both emit, so a box with only its left face set ends on x whatever was
    // drawn.
    const int wanted = m_system->random().GetInt(1, 3) - 1;
    if (axisEmits(wanted)) return wanted;
    int first = 0, second = 0;
    otherAxes(wanted, first, second);
    const bool firstEmits = axisEmits(first);
    const bool secondEmits = axisEmits(second);
    if (firstEmits && secondEmits) return m_system->coin() ? first : second;
    if (firstEmits) return first;
    if (secondEmits) return second;
    return -1;
}

Vector3D CParticleEmitter::boxPoint()
{
    float point[3] = {0.0f, 0.0f, 0.0f};
    if (m_boxMode == kBoxInside) {
        // The face flags play no part when the whole volume emits.
        for (int axis = 0; axis < 3; ++axis) point[axis] = boxUniform(axis);
    } else {
        const int axis = pickBoxAxis();
        if (axis < 0) return {};
        const bool nearEmits = (m_boxFaces & (1 << (axis * 2))) != 0;
        const bool farEmits = (m_boxFaces & (2 << (axis * 2))) != 0;
        // pickBoxAxis guarantees at least one emitting face on this axis, so when only one emits,
        // nearEmits alone tells which: false means the far one. The coin is drawn only when both
        // do.
        const bool nearFace = nearEmits && farEmits ? m_system->coin() : nearEmits;
        point[axis] = boxFace(axis, nearFace);
        int first = 0, second = 0;
        otherAxes(axis, first, second);
        if (m_boxMode == kBoxFaces) {
            point[first] = boxUniform(first);
            point[second] = boxUniform(second);
        } else {
            // An edge: a second coordinate fixed at a face (the emitting
            // flags are not consulted), the last one spread.
            const bool fixFirst = m_system->coin();
            const int fixed = fixFirst ? first : second;
            const int spread = fixFirst ? second : first;
            point[fixed] = boxFace(fixed, m_system->coin());
            point[spread] = boxUniform(spread);
        }
    }
    Vector3D result(point[0], point[1], point[2]);
    // The rotation turns the point about the emitter's origin, not the middle of the box, so a box
    // whose ends are not symmetric swings around that origin.
    result.TransformCoord(Matrix4x4::RotationZXY(m_boxRotation.x, m_boxRotation.y, m_boxRotation.z));
    return result;
}

}  // namespace Vaskel::Particle
