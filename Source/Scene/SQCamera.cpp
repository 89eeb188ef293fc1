/*
 * Drives a render camera from scripts. Tweens, a Bezier curve, key timelines and a shake each
 * produce values; update advances them and copies the results into position, rotation and fov, and
 * apply turns those into projection and view. Most setters end in apply, so a change shows without
 * waiting for the next update. The render camera can be null, so the state is kept in members and
 * calls on the camera are guarded. Vector results go back to the script through the writeScript
 * helpers, and a shake takes its end points from the math registers.
 */
#include "Scene/SQCamera.h"

#include <algorithm>
#include <cmath>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Scene/CScene.h"
#include "Scene/SceneMath.h"
#include "Script/ScriptMathResults.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Tween/CEffectRandomShake.h"
#include "Tween/CEffectShake.h"
#include "Vurne/ICamera.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Squirrel {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

constexpr float kRadiansPerDegree = 0.017453292f;
// Pi / 360: turns a full angle in degrees into half of it in radians.
constexpr float kHalfDegreeInRadians = 0.008726646f;

// A member x, y or z of any script value, as a float: integers convert,
// anything else (missing, not a number) reads 0.
float memberAsFloat(const SquirrelObject& value, const char* key)
{
    // Only these three types have members to look up, so any other value ends here with 0.
    if (value.GetType() != OT_TABLE && value.GetType() != OT_INSTANCE && value.GetType() != OT_CLASS)
        return 0.0f;
    const SquirrelObject member = value.GetValue(key);
    if (member.GetType() == OT_INTEGER) return static_cast<float>(member.ToInteger());
    if (member.GetType() == OT_FLOAT) return member.ToFloat();
    return 0.0f;
}

Vector3D vectorOf(const SquirrelObject& value)
{
    return {memberAsFloat(value, "x"), memberAsFloat(value, "y"), memberAsFloat(value, "z")};
}

}  // namespace

SQCamera::SQCamera(const std::string& name) : SQRenderingObject(name)
{
    const CApp* app = CApp::instance;
    // Without an app or a render device the camera stays null, and apply then returns before doing
    // anything.
    if (app && app->renderDevice) camera = app->renderDevice->CreateCamera();
    position.start({}, {}, 0u, 0);
    rotation.start({}, {}, 0u, 0);
}

SQCamera::~SQCamera()
{
    if (camera) camera->Release();
    camera = nullptr;
    dropShake();
}

void SQCamera::dropShake()
{
    if (shakeEffect) shakeEffect->release();
    shakeEffect = nullptr;
}

// Writes the raw and the scaled value together: move3D starts from the raw one while apply and
// getMove read the scaled one. A tween that is running is not stopped.
void SQCamera::takePosition(const Vector3D& value)
{
    position.m_value = value;
    position.m_scaledValue = value * position.m_scale;
}

void SQCamera::takeRotation(const Vector3D& value)
{
    rotation.m_value = value;
    rotation.m_scaledValue = value * rotation.m_scale;
}

// Gives a zero vector when there is no shake, when it has ended or when it has no offset. The
// vector is in the camera's own axes; apply rotates it into the world.
Vector3D SQCamera::activeShakeOffset() const
{
    if (!shakeEffect || !shakeEffect->isActive()) return {};
    const Vector3D* offset = shakeEffect->getOffset();
    return offset ? *offset : Vector3D{};
}

int SQCamera::create(float fovDegrees, float aspectRatio, float nearZ, float farZ)
{
    // The values are stored as well as passed on because apply sets the projection again on each
    // call. fov stays in degrees here and is converted at the camera: 60 becomes about 1.047.
    fov = fovDegrees;
    orthographic = 0;
    aspect = aspectRatio;
    nearClip = nearZ;
    farClip = farZ;
    if (camera) camera->SetPerspective(fovDegrees * kRadiansPerDegree, aspectRatio, nearZ, farZ);
    return 0;
}

int SQCamera::createOrtho(float width, float height, float nearZ, float farZ)
{
    nearClip = nearZ;
    farClip = farZ;
    orthographic = 1;
    orthoWidth = width;
    orthoHeight = height;
    if (camera) camera->SetOrtho(width, height, nearZ, farZ);
    return 0;
}

int SQCamera::apply()
{
    if (!camera) return 0;
    if (orthographic) {
        camera->SetOrtho(orthoWidth, orthoHeight, nearClip, farClip);
    } else {
        camera->SetPerspective(fov * kRadiansPerDegree, aspect, nearClip, farClip);
    }
    const Vector3D& angles = rotation.m_scaledValue;
    // In this mode the camera aims at lookAtPoint, and the rotation only tilts the up vector.
    if (fixedLookAt) {
        const Matrix4x4 m = Matrix4x4::RotationZXY(angles.x, angles.y, angles.z);
        Vector3D up{0.0f, 1.0f, 0.0f};
        up.TransformCoord(m);
        Vector3D eye = position.m_scaledValue;
        Vector3D target = lookAtPoint;
        if (shakeEffect && shakeEffect->isActive()) {
            Vector3D offset = activeShakeOffset();
            offset.TransformCoord(m);
            // Eye and target shift by the same offset, so the shake moves the view without turning
            // it. Both are local copies: position and lookAtPoint keep their unshaken values.
            eye += offset;
            target += offset;
        }
        camera->LookAt(eye, target, up);
    } else {
        // Free mode: the rotated unit axes are the camera's right, up and forward, and moveDelta
        // is measured along them rather than along the world axes.
        const Matrix4x4 r =
            Matrix4x4::RotationZ(angles.z) * Matrix4x4::RotationX(angles.x) * Matrix4x4::RotationY(angles.y);
        Vector3D x{1.0f, 0.0f, 0.0f};
        Vector3D y{0.0f, 1.0f, 0.0f};
        Vector3D z{0.0f, 0.0f, 1.0f};
        x.TransformCoord(r);
        y.TransformCoord(r);
        z.TransformCoord(r);
        // Half the delta per apply: a running camera applies twice a frame.
        const Vector3D d = x * (moveDelta.x * 0.5f) + y * (moveDelta.y * 0.5f) + z * (moveDelta.z * 0.5f);
        // The step is stored back into position, so it adds up over calls. Setters that end in
        // apply advance the camera by half a delta as well.
        takePosition(position.m_scaledValue + d);
        Vector3D eye = position.m_scaledValue;
        if (shakeEffect && shakeEffect->isActive()) {
            Vector3D offset = activeShakeOffset();
            offset.TransformCoord(r);
            eye += offset;
        }
        const Vector3D target = eye + z;
        // Overwrites the stored point with one that lies one unit ahead of the eye, shake
        // included. A point given to lookAt therefore lasts only in fixed mode, and a switch to
        // fixed mode goes on aiming where free mode last looked.
        lookAtPoint = target;
        camera->LookAt(eye, target, y);
    }
    camera->Update();
    return 0;
}

int SQCamera::update()
{
    // The order sets the priority: the tweens advance first, a running curve replaces the
    // position, and a running timeline replaces both position and rotation.
    position.update();
    rotation.update();
    if (bezier.update()) takePosition(bezier.m_point);
    if (positionTimeline.update()) takePosition(positionTimeline.m_value);
    if (rotationTimeline.update()) takeRotation(rotationTimeline.m_value);
    // Only the perspective branch of apply reads fov, so this has no visible effect on an
    // orthographic camera.
    if (fovTimeline.update()) fov = fovTimeline.m_value;
    if (shakeEffect) {
        // A shake that has run out is released one update after it went inactive; until then apply
        // skips it by the same test.
        if (shakeEffect->isActive()) {
            shakeEffect->update();
        } else {
            dropShake();
        }
    }
    return apply();
}

void SQCamera::lookAt(float x, float y, float z)
{
    lookAtPoint = {x, y, z};
    apply();
}

void SQCamera::move3D(float x, float y, float z, int durationMs, int easing)
{
    // Starts from the current raw value, so a new move picks up where an unfinished one stands.
    // The timeline and the curve are reset because update would otherwise write their positions
    // over this tween.
    position.start(position.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
    positionTimeline.reset();
    bezier.reset();
    apply();
}

void SQCamera::rotate(float x, float y, float z, int durationMs, int easing)
{
    rotation.start(rotation.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
    // Only the rotation timeline is dropped; position and fov timelines run on.
    rotationTimeline.reset();
    apply();
}

// Takes over the caller's reference to effect, which dropShake later releases. The script must
// have put the two end vectors into the V3_1 and V3_2 registers beforehand. An earlier shake is
// replaced, not blended.
void SQCamera::startShake(CEffectShake* effect, int periodMs, int mode, int durationMs, int easing,
                          int swingEasing)
{
    const Vector3D from{readMathRegister(SMathRegisters::V3_1_X), readMathRegister(SMathRegisters::V3_1_Y),
                        readMathRegister(SMathRegisters::V3_1_Z)};
    const Vector3D to{readMathRegister(SMathRegisters::V3_2_X), readMathRegister(SMathRegisters::V3_2_Y),
                      readMathRegister(SMathRegisters::V3_2_Z)};
    dropShake();
    shakeEffect = effect;
    shakeEffect->start(from, to, static_cast<unsigned>(periodMs), mode, static_cast<unsigned>(durationMs),
                       easing, swingEasing);
    shakeEffect->setRate(timeScale);
}

void SQCamera::shake(int periodMs, int mode, int durationMs, int easing, int swingEasing)
{
    startShake(new CEffectShake(), periodMs, mode, durationMs, easing, swingEasing);
}

void SQCamera::randomShake(int periodMs, int mode, int durationMs, int easing, int swingEasing)
{
    startShake(new CEffectRandomShake(), periodMs, mode, durationMs, easing, swingEasing);
}

void SQCamera::setTimeScale(float scale)
{
    // Kept as well as handed out, because shakes and curves started later, and shakes loaded from
    // a record, take their rate from it.
    timeScale = scale;
    position.m_rate = scale;
    rotation.m_rate = scale;
    bezier.m_progress.m_rate = scale;
    positionTimeline.m_progress.m_rate = scale;
    rotationTimeline.m_progress.m_rate = scale;
    fovTimeline.m_progress.m_rate = scale;
    if (shakeEffect) shakeEffect->setRate(scale);
}

void SQCamera::getMove()
{
    writeScriptVector(position.m_scaledValue);
}

void SQCamera::getRotate()
{
    writeScriptVector(rotation.m_scaledValue);
}

void SQCamera::setMoveDelta(float x, float y, float z)
{
    // The apply below already moves a free camera by half of the new delta; updates then go on
    // moving it until the delta is set to zero.
    moveDelta = {x, y, z};
    apply();
}

int SQCamera::isMoving()
{
    // Movement by moveDelta or by a shake does not count as moving.
    return position.m_active || bezier.m_progress.m_active || positionTimeline.m_progress.m_active ? 1 : 0;
}

int SQCamera::isRotating()
{
    return rotation.m_active || rotationTimeline.m_progress.m_active ? 1 : 0;
}

void SQCamera::setSceneCamera()
{
    // Outside the task's begin and end there is no default target to give it to.
    const CTask* task = getTask();
    CSpriteRenderTarget* target = task ? CSpriteRenderTarget::of(task->getDefaultRenderTarget()) : nullptr;
    if (!camera || !target) return;
    CScene* scene = target->getScene();
    // The scene holds a reference of its own, so its camera stays valid after this object releases
    // its own. The camera it replaces gives up the scene's reference.
    camera->AddRef();
    if (scene->camera) scene->camera->Release();
    scene->camera = camera;
}

void SQCamera::resetBezier()
{
    // Drops the points and ends a running curve, but writes no curve point into position.
    bezier.m_points.clear();
    if (bezier.m_progress.m_active) bezier.m_progress.finish();
    apply();
}

void SQCamera::setBezier3D(float x, float y, float z)
{
    bezier.addPoint({x, y, z});
}

void SQCamera::beginBezier(int durationMs, int easing)
{
    // When the curve cannot begin, rate and view stay as they were. Otherwise the new run is given
    // the scale last set by setTimeScale.
    if (bezier.begin(static_cast<unsigned>(durationMs), easing) < 0) return;
    bezier.m_progress.m_rate = timeScale;
    apply();
}

void SQCamera::resetTimeline()
{
    positionTimeline.reset();
    rotationTimeline.reset();
    fovTimeline.reset();
}

void SQCamera::setTimeline(SquirrelObject positionValue, SquirrelObject rotationValue, float fovDegrees,
                           int frame, float extra)
{
    // One call adds a key at the same time to all three timelines. The frame passes through
    // unsigned, so -1 would become a time of about 4.29 billion. Members missing from the two
    // script values read as 0.
    const float time = static_cast<float>(static_cast<unsigned>(frame));
    positionTimeline.addKey(time, extra, vectorOf(positionValue));
    rotationTimeline.addKey(time, extra, vectorOf(rotationValue));
    fovTimeline.addKey(time, extra, fovDegrees);
}

void SQCamera::beginTimeline(int durationMs, int easing)
{
    // The curve is ended because it drives the position too. A move3D or rotate tween is left
    // running, but update writes the timeline values after it.
    bezier.m_points.clear();
    if (bezier.m_progress.m_active) bezier.m_progress.finish();
    apply();
    // Without keys there is no first key to start from: the camera keeps
    // its position, rotation and field of view.
    const unsigned duration = static_cast<unsigned>(durationMs);
    if (!positionTimeline.m_keys.empty()) {
        positionTimeline.begin(duration, easing);
        // Takes the starting value at once, so the apply at the end shows the start of the
        // timeline before the first update.
        takePosition(positionTimeline.m_value);
    }
    if (!rotationTimeline.m_keys.empty()) {
        rotationTimeline.begin(duration, easing);
        takeRotation(rotationTimeline.m_value);
    }
    if (!fovTimeline.m_keys.empty()) {
        fovTimeline.begin(duration, easing);
        fov = fovTimeline.m_value;
    }
    apply();
}

void SQCamera::setFixedLookAt(int flag)
{
    // Only the change from fixed to free needs this: fixed mode aims by lookAtPoint, so the stored
    // rotation need not match the view, and free mode would jump to it.
    if (fixedLookAt && !flag && camera) {
        // Free mode goes on with the orientation the camera had.
        Matrix4x4 m = *camera->GetOrientationMatrix();
        // Clears the translation so that only the rotation goes into the angles.
        m[12] = m[13] = m[14] = 0.0f;
        const Vector3D e = matrixToEulerDegrees(m);
        // Start and end are the same and the duration is zero, so the rotation holds these angles
        // and replaces a tween still under way.
        rotation.start(e, e, 0u, 0);
    }
    fixedLookAt = flag;
    apply();
}

void SQCamera::getLookAt()
{
    writeScriptVector(lookAtPoint);
}

void SQCamera::calcScreenSize(float distance)
{
    const float f = camera ? camera->GetFov() : 0.0f;
    const float a = camera ? camera->GetAspect() : 0.0f;
    const float h = std::tan(f * kHalfDegreeInRadians) * distance * 2.0f;
    // The width follows from the height by the aspect ratio: a height of 9 at 16:9 gives 16.
    // Without a camera both come out as 0.
    writeScriptPair(a * h, h);
}

float SQCamera::getShakeTimer()
{
    return shakeEffect ? shakeEffect->getTimer() : 0.0f;
}

void SQCamera::setMoveTimer(float ms)
{
    // The time is passed on as given, whereas the timeline, curve and shake setters clamp it to
    // their duration first.
    position.setTimer(ms);
    apply();
}

void SQCamera::setRotateTimer(float ms)
{
    rotation.setTimer(ms);
    apply();
}

void SQCamera::setTimelineTimer(float ms)
{
    // Each timeline is clamped to its own length: 5000 on a 2000 ms timeline seeks to 2000. One
    // without segments is left alone, and a value is taken only if its timeline is active after
    // the seek.
    auto seek = [ms](auto& timeline) {
        if (timeline.m_segments.empty()) return false;
        timeline.setTimer(std::clamp(ms, 0.0f, timeline.m_progress.m_duration));
        return timeline.m_progress.m_active != 0;
    };
    if (seek(positionTimeline)) takePosition(positionTimeline.m_value);
    if (seek(rotationTimeline)) takeRotation(rotationTimeline.m_value);
    if (seek(fovTimeline)) fov = fovTimeline.m_value;
    apply();
}

void SQCamera::setBezierTimer(float ms)
{
    // Works on a running curve only. evaluate brings m_point to the new time before it is copied
    // into the position.
    if (bezier.m_progress.m_active) {
        bezier.m_progress.setTimer(std::clamp(ms, 0.0f, bezier.m_progress.m_duration));
        bezier.evaluate();
        takePosition(bezier.m_point);
    }
    apply();
}

void SQCamera::setShakeTimer(float ms)
{
    if (!shakeEffect) return;
    shakeEffect->setTimer(std::clamp(ms, 0.0f, shakeEffect->getDuration()));
    apply();
}

// Saves the shake and nothing else: a check word, the kind (0 for none), then for a shake a second
// check word and its data. The record is ended after a failed write too, and the result is 1 or 0.
int SQCamera::writeRecord(CFile& file)
{
    const uint32_t start = SStateRecord::begin(file);
    SStateRecord::putCheckWord(file);
    const int kind = shakeEffect ? shakeEffect->m_kind : 0;
    bool failed = !writeU32(file, static_cast<uint32_t>(kind));
    if (!failed && shakeEffect && kind != 0) {
        SStateRecord::putCheckWord(file);
        if (!shakeEffect->save(file)) failed = true;
    }
    SStateRecord::end(file, start);
    return failed ? 0 : 1;
}

int SQCamera::readRecord(CFile& file)
{
    const uint32_t end = SStateRecord::open(file);
    // The present shake goes before anything is checked, so a failed load also leaves the camera
    // without its old one.
    dropShake();
    bool failed = end == 0 || !SStateRecord::expectCheckWord(file);
    uint32_t kind = 0;
    if (!failed && !readU32(file, kind)) failed = true;
    // Any other kind restores no shake: a later version's shake is dropped,
    // the rest of the record still loads.
    if (!failed && (kind == CEffectShake::kKindShake || kind == CEffectShake::kKindRandomShake)) {
        shakeEffect = kind == CEffectShake::kKindShake ? new CEffectShake() : new CEffectRandomShake();
        shakeEffect->setRate(timeScale);
        if (!SStateRecord::expectCheckWord(file) || !shakeEffect->load(file)) {
            // A half-read shake does not run: inactive, the next update releases it.
            shakeEffect->m_timeTween.m_active = 0;
            failed = true;
        }
    }
    return SStateRecord::close(file, end, failed);
}

int SQCamera::serialize(const char* fileObjectName)
{
    // An unknown stream name gives 0, the same result as a failed write.
    CFile* file = findStream(fileObjectName);
    return file ? writeRecord(*file) : 0;
}

int SQCamera::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    return file ? readRecord(*file) : 0;
}

void SQCamera::registerClass(HSQUIRRELVM v)
{
    // The strings are the names scripts call. moveDelta is the one that differs from its method,
    // setMoveDelta; update and apply are not in the table.
    static const SScriptMethod<SQCamera> methods[] = {
        {"create", &SQCamera::create},
        {"createOrtho", &SQCamera::createOrtho},
        {"lookAt", &SQCamera::lookAt},
        {"move3D", &SQCamera::move3D},
        {"rotate", &SQCamera::rotate},
        {"shake", &SQCamera::shake},
        {"randomShake", &SQCamera::randomShake},
        {"setTimeScale", &SQCamera::setTimeScale},
        {"getMove", &SQCamera::getMove},
        {"getRotate", &SQCamera::getRotate},
        {"moveDelta", &SQCamera::setMoveDelta},
        {"getFov", &SQCamera::getFov},
        {"isMoving", &SQCamera::isMoving},
        {"isRotating", &SQCamera::isRotating},
        {"setSceneCamera", &SQCamera::setSceneCamera},
        {"resetBezier", &SQCamera::resetBezier},
        {"setBezier3D", &SQCamera::setBezier3D},
        {"beginBezier", &SQCamera::beginBezier},
        {"resetTimeline", &SQCamera::resetTimeline},
        {"setTimeline", &SQCamera::setTimeline},
        {"beginTimeline", &SQCamera::beginTimeline},
        {"setFixedLookAt", &SQCamera::setFixedLookAt},
        {"isFixedLookAt", &SQCamera::isFixedLookAt},
        {"getLookAt", &SQCamera::getLookAt},
        {"calcScreenSize", &SQCamera::calcScreenSize},
        {"getMoveTimer", &SQCamera::getMoveTimer},
        {"getRotateTimer", &SQCamera::getRotateTimer},
        {"getTimelineTimer", &SQCamera::getTimelineTimer},
        {"getBezierTimer", &SQCamera::getBezierTimer},
        {"getShakeTimer", &SQCamera::getShakeTimer},
        {"setMoveTimer", &SQCamera::setMoveTimer},
        {"setRotateTimer", &SQCamera::setRotateTimer},
        {"setTimelineTimer", &SQCamera::setTimelineTimer},
        {"setBezierTimer", &SQCamera::setBezierTimer},
        {"setShakeTimer", &SQCamera::setShakeTimer},
        {"serialize", &SQCamera::serialize},
        {"deserialize", &SQCamera::deserialize},
    };
    RegisterScriptClass<SQCamera>(v, "SQCamera", {methods});
}

}  // namespace Vaskel::Squirrel
