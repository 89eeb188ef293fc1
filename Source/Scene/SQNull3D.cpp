/*
 * Moves a frame node by tweens, a Bezier path or a spline and builds its local matrix from the
 * result. Each update steps the tweens first and then lets a running path overwrite the position
 * through follow. The position tween is thus the shared store: getMove and updateWorldMatrix read
 * its scaled value, and move starts from its raw one. Updating doesn't rebuild the matrix; that is
 * left to updateWorldMatrix.
 */
#include "Scene/SQNull3D.h"

#include <algorithm>

#include "App/CTask.h"
#include "Scene/FrameLinks.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Squirrel {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

SQNull3D::SQNull3D(const std::string& name) : SQObject(name)
{
    position.start({}, {}, 0, 0);
    rotation.start({}, {}, 0, 0);
}

// Only hangs the node under its task. Calling it after link puts the node back there.
int SQNull3D::create()
{
    setParent(getTask());
    return 0;
}

void SQNull3D::link(const char* name)
{
    linkFrameByName(*this, getTask(), name ? name : "", getTask());
    // The parent's scale enters the local translation, so the matrix is rebuilt as soon as the
    // parent may have changed.
    updateWorldMatrix();
}

// Starts from the current value, so a new move in mid-flight doesn't jump: at x = 5 on the way to
// 10, a move to 0 runs from 5. After a path it goes on from the last point followed.
void SQNull3D::move(float x, float y, float z, int durationMs, int easing)
{
    position.start(position.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
}

void SQNull3D::rotate(float x, float y, float z, int durationMs, int easing)
{
    rotation.start(rotation.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
}

void SQNull3D::setSpline(float x, float y, float z, int timeMs, float param)
{
    // The time passes through unsigned, so it must not be negative: -1 would become a key at about
    // 4.29 billion ms.
    spline.addKey(static_cast<float>(static_cast<unsigned>(timeMs)), param, {x, y, z});
}

void SQNull3D::beginSpline(int durationMs, int easing)
{
    spline.begin(static_cast<unsigned>(durationMs), easing);
    // Runs whatever begin answers, whereas beginBezier leaves the spline alone when its own begin
    // fails.
    resetBezier();
}

void SQNull3D::setTimeScale(float scale)
{
    timeScale = scale;
    position.m_rate = scale;
    rotation.m_rate = scale;
    bezier.m_progress.m_rate = scale;
    spline.m_progress.m_rate = scale;
}

void SQNull3D::getMove()
{
    writeScriptVector(position.m_scaledValue);
}

void SQNull3D::getRotate()
{
    writeScriptVector(rotation.m_scaledValue);
}

int SQNull3D::isMoving()
{
    return position.m_active || bezier.m_progress.m_active || spline.m_progress.m_active ? 1 : 0;
}

void SQNull3D::resetBezier()
{
    bezier.m_points.clear();
    if (bezier.m_progress.m_active) bezier.m_progress.finish();
}

void SQNull3D::beginBezier(int durationMs, int easing)
{
    if (bezier.begin(static_cast<unsigned>(durationMs), easing) < 0) return;
    // Set after begin, so the run uses the script's time scale whatever rate the progress had.
    bezier.m_progress.m_rate = timeScale;
    spline.reset();
}

void SQNull3D::setSplineTimer(float ms)
{
    // With a duration of 1000, 1500 becomes 1000 and -20 becomes 0.
    spline.setTimer(std::clamp(ms, 0.0f, spline.m_progress.m_duration));
    follow(spline.m_value);
}

void SQNull3D::setBezierTimer(float ms)
{
    bezier.m_progress.setTimer(ms);
    // Setting the timer changes only the progress; the point has to be evaluated again before
    // follow reads it.
    bezier.evaluate();
    follow(bezier.m_point);
}

// Both values must change together: the raw one is where the next move starts, the scaled one is
// what the matrix and getMove use.
void SQNull3D::follow(const Vector3D& point)
{
    position.m_value = point;
    position.m_scaledValue = point * position.m_scale;
}

int SQNull3D::update()
{
    position.update();
    rotation.update();
    if (bezier.update()) follow(bezier.m_point);
    if (spline.update()) follow(spline.m_value);
    return 0;
}

Vector3D SQNull3D::getScale()
{
    CFrame* parent = getParent();
    return parent ? parent->getScale() : Vector3D{1.0f, 1.0f, 1.0f};
}

int SQNull3D::updateWorldMatrix()
{
    const Vector3D& angles = rotation.m_scaledValue;
    const Vector3D s = getScale();
    const Vector3D& p = position.m_scaledValue;
    Matrix4x4 local;
    local *= Matrix4x4::RotationZXY(angles.x, angles.y, angles.z);
    // The matrix itself holds no scale, so the parent's is applied to the offset here: x = 3 under
    // a parent scale of 2 gives 6.
    local *= Matrix4x4::Translation(p.x * s.x, p.y * s.y, p.z * s.z);
    localMatrix = local;
    // Called last, after localMatrix has its new value.
    return SQObject::updateWorldMatrix();
}

void SQNull3D::registerClass(HSQUIRRELVM v)
{
    using S = SQNull3D;
    static const SScriptMethod<S> methods[] = {
        {"create", &S::create},
        {"link", &S::link},
        {"move", &S::move},
        {"rotate", &S::rotate},
        {"resetSpline", &S::resetSpline},
        {"setSpline", &S::setSpline},
        {"beginSpline", &S::beginSpline},
        {"setTimeScale", &S::setTimeScale},
        {"getMove", &S::getMove},
        {"getRotate", &S::getRotate},
        {"isMoving", &S::isMoving},
        {"isRotating", &S::isRotating},
        {"resetBezier", &S::resetBezier},
        {"setBezier3D", &S::setBezier3D},
        {"beginBezier", &S::beginBezier},
        {"getMoveTimer", &S::getMoveTimer},
        {"getRotateTimer", &S::getRotateTimer},
        {"getSplineTimer", &S::getSplineTimer},
        {"getBezierTimer", &S::getBezierTimer},
        {"setMoveTimer", &S::setMoveTimer},
        {"setRotateTimer", &S::setRotateTimer},
        {"setSplineTimer", &S::setSplineTimer},
        {"setBezierTimer", &S::setBezierTimer},
    };
    RegisterScriptClass<SQNull3D>(v, "SQNull3D", {methods});
}

}  // namespace Vaskel::Squirrel
