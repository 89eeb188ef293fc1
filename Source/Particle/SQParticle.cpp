/*
 * Lets scripts create, animate and draw one particle system. create and createFromTable build a
 * CParticle and hand it to adopt(), which ties it to this object. update() steps the script-driven
 * values (fade, move, scale, rotation, colour, frequency, spline) and then the particle clock.
 * applyState() copies the fade, colour and transform values into the system on begin, reset and
 * prepareRender, after which either render or submitToScene draws it, depending on the 3D mode.
 * The animated values live here, not in the system, so they outlast a change of system.
 */
#include "Particle/SQParticle.h"

#include <algorithm>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "App/SStateRecord.h"
#include "Particle/CParticle.h"
#include "Particle/CParticleEmitter.h"
#include "Particle/ParticleFields.h"
#include "Particle/ParticleParameterTable.h"
#include "Scene/FrameLinks.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Squirrel {

namespace {

// Length of one 1/60 s frame in milliseconds; update() uses it to turn frame steps into particle
// clock time.
constexpr float kMillisecondsPerFrame = 16.666666f;

}  // namespace

// Each value starts and ends at its neutral setting: 1 for the factors (fade, scale, colour,
// frequency), 0 for the offsets (move, rotate).
SQParticle::SQParticle(const std::string& name) : SQRenderingObject(name)
{
    fade.start(1.0f, 1.0f, 0u, 0);
    move.start({}, {}, 0u, 0);
    scale.start({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0u, 0);
    rotate.start({}, {}, 0u, 0);
    colour.start({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0u, 0);
    frequency.start(1.0f, 1.0f, 0u, 0);
}

SQParticle::~SQParticle()
{
    releaseSystem();
}

// Clearing the pointer makes a second call harmless and lets the other methods see that there is
// no system.
void SQParticle::releaseSystem()
{
    if (m_system) m_system->release();
    m_system = nullptr;
}

// Overwrites m_system without releasing it, so the caller must have called releaseSystem() first.
// A null system gives -1 and leaves the object without one.
int SQParticle::adopt(CParticle* system, int mode3D)
{
    if (!system) return -1;
    m_system = system;
    m_3DMode = mode3D;
    m_system->set3DMode(mode3D);
    m_system->setTimeScale(timeScale);
    const CApp* app = CApp::instance;
    m_system->setParent(app ? app->topTask() : nullptr);
    // The system's frame takes this object's place in the frame tree.
    setParent(nullptr);
    return 0;
}

// The old system goes before the new definition is looked up, so a failed create returns -1 and
// leaves no system behind.
int SQParticle::create(const char* definitionName, int mode3D)
{
    releaseSystem();
    const SParticleDefinition& definition = CParticle::loadDefinition(definitionName ? definitionName : "");
    // Every definition file names itself; the all-zero definition handed out
    // for a name without a file would make an empty system and report success.
    const SParticleParameter& p = definition.parameter;
    if (particleText(p.particle_name, sizeof p.particle_name).empty()) return -1;
    return adopt(CParticle::createParticle(getName(), definition), mode3D);
}

int SQParticle::createFromTable(SquirrelObject table, int mode3D)
{
    releaseSystem();
    SParticleDefinition definition;
    // Keys the table lacks keep the values already in the record, so it is zeroed first; nothing
    // carries over from the system just released.
    definition.clear();
    if (readParticleParameterTable(table, definition) < 0) return -1;
    return adopt(CParticle::createParticle(getName(), definition), mode3D);
}

int SQParticle::applyState()
{
    if (!m_system) return -1;
    m_system->setAlpha(fade.m_scaledValue);
    m_system->setColor(colour.m_scaledValue);
    const Vurne::Vector3D& r = rotate.m_scaledValue;
    const Vurne::Vector3D& s = scale.m_scaledValue;
    const Vurne::Vector3D& t = move.m_scaledValue;
    // Matrix products do not commute: with unequal scale factors, swapping rotation and scaling
    // would give a different shape.
    m_system->setTransform(Vurne::Matrix4x4::RotationZXY(r.x, r.y, r.z) * Vurne::Matrix4x4::Scaling(s) *
                           Vurne::Matrix4x4::Translation(t));
    return 0;
}

void SQParticle::begin()
{
    if (!m_system) return;
    // The state goes in ahead of restart() so that the system restarts with the current alpha,
    // colour and transform instead of those from the last prepareRender.
    applyState();
    m_system->restart();
    m_system->play();
}

void SQParticle::end()
{
    if (m_system) m_system->stop();
}

// Same as begin() but without the play() call.
void SQParticle::reset()
{
    if (!m_system) return;
    applyState();
    m_system->restart();
}

CTaskObject* SQParticle::getEngineObject()
{
    return m_system;
}

int SQParticle::update()
{
    // The animations step even without a system, so values started before create() are already
    // under way when it arrives.
    fade.update();
    move.update();
    // Runs after move.update() so that the spline position replaces the one the move animation has
    // just worked out.
    if (spline.update()) followSpline();
    scale.update();
    rotate.update();
    frequency.update();
    colour.update();
    if (!m_system) return 0;
    const CApp* app = CApp::instance;
    const float frameStep = app ? app->getFrameStep() : 0.0f;
    const float elapsed = app ? app->getElapsedTime() : 0.0f;
    // The particle clock never runs ahead of the real elapsed time, whatever
    // the time scale.
    float step = frameStep * kMillisecondsPerFrame * timeScale;
    // With frameStep 1, timeScale 2 and 16 ms elapsed, the wanted 33.3 ms is cut to 16; timeScale
    // 0.5 gives 8.3 ms and passes unchanged. A negative time scale stops the clock instead of
    // running it backwards, and without an app both inputs are 0.
    step = step < 0.0f ? 0.0f : std::min(step, std::max(elapsed, 0.0f));
    // Frequency scales the step after the limit: 0.5 turns a 16 ms step into 8 ms.
    m_system->advance(step * frequency.m_scaledValue);
    return 0;
}

void SQParticle::followSpline()
{
    // Both values are written because applyState() reads the scaled one while startMove() begins
    // from the plain one; a move started after a spline therefore continues from the spline's
    // position.
    move.m_value = spline.m_value;
    move.m_scaledValue = move.m_value * move.m_scale;
}

void SQParticle::link(const char* name)
{
    if (!m_system) return;
    // The frame handed over as fallback is the system's own task, or this object's task while the
    // system has none.
    CFrame* fallback = m_system->getTask() ? static_cast<CFrame*>(m_system->getTask()) : getTask();
    linkFrameByName(*m_system, getTask(), name ? name : "", fallback);
    m_system->updateWorldMatrix();
}

void SQParticle::linkEmitter(const char* name)
{
    if (!m_system || !m_system->emitter()) return;
    Particle::CParticleEmitter& emitter = *m_system->emitter();
    // The emitter's fallback is the particle system itself, unlike link(), which falls back to a
    // task.
    linkFrameByName(emitter, getTask(), name ? name : "", m_system);
    emitter.updateWorldMatrix();
}

void SQParticle::startFade(float alpha, int durationMs, int easing)
{
    // Starts from the current value, not the old target: a fade from 1 to 0 interrupted at 0.4
    // goes on from 0.4 without a jump. The unscaled m_value is used, so the scale is not applied
    // twice. The other start methods work the same way.
    fade.start(fade.m_value, alpha, static_cast<unsigned>(durationMs), easing);
}

void SQParticle::startMove(float x, float y, float z, int durationMs, int easing)
{
    move.start(move.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
}

void SQParticle::startScale(float x, float y, float z, int durationMs, int easing)
{
    scale.start(scale.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
}

void SQParticle::startRotate(float x, float y, float z, int durationMs, int easing)
{
    rotate.start(rotate.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
}

void SQParticle::setFrequency(float value, int durationMs, int easing)
{
    frequency.start(frequency.m_value, value, static_cast<unsigned>(durationMs), easing);
}

void SQParticle::setColor(float r, float g, float b, int durationMs, int easing)
{
    colour.start(colour.m_value, {r, g, b}, static_cast<unsigned>(durationMs), easing);
}

void SQParticle::resetSpline()
{
    spline.reset();
}

// Adds one point of the path; scripts call it once per point, after resetSpline() and before
// beginSpline().
void SQParticle::setSpline(float x, float y, float z, int timeMs, float velocityScale)
{
    spline.addKey(static_cast<float>(timeMs), velocityScale, {x, y, z});
}

void SQParticle::beginSpline(int durationMs, int easing)
{
    spline.begin(static_cast<unsigned>(durationMs), easing);
    // Moves the object to the spline's position at once instead of waiting for the next update().
    followSpline();
}

void SQParticle::setSplineTimer(float ms)
{
    spline.setTimer(ms);
    followSpline();
}

void SQParticle::setTimeScale(float scale_)
{
    // Kept here even without a system, since update() computes its step from it and adopt() passes
    // it to the next system.
    timeScale = scale_;
    if (m_system) m_system->setTimeScale(scale_);
    fade.m_rate = scale_;
    move.m_rate = scale_;
    scale.m_rate = scale_;
    rotate.m_rate = scale_;
    spline.m_progress.m_rate = scale_;
}

void SQParticle::setSurface(const char* name)
{
    if (m_3DMode) return;
    // The old target is dropped first, so a null, empty or unknown name, or an object that is no
    // render target, leaves none set.
    setRenderTarget(nullptr);
    if (m_system) m_system->setRenderTarget(nullptr);
    if (!name || !name[0] || !getTask()) return;
    auto* found = dynamic_cast<SQSpriteRenderTarget*>(getTask()->findObject(name));
    CSpriteRenderTarget* target = found ? found->getRenderTargetSprite() : nullptr;
    if (!target) return;
    setRenderTarget(target);
    if (m_system) m_system->setRenderTarget(target);
}

void SQParticle::setCamera(const char* name, float distance, float fovDegrees)
{
    if (m_3DMode || !m_system) return;
    // As in setSurface(), the reset comes first: a name that leads to no camera leaves the system
    // without one.
    m_system->setCamera(nullptr, -1.0f, 40.0f);
    if (!name || !name[0] || !getTask()) return;
    CTaskObject* found = getTask()->findObject(name);
    if (found && found->isCamera() && found->getCamera())
        m_system->setCamera(found->getCamera(), distance, fovDegrees);
}

void SQParticle::setDither(int enable, int width, int height, const char* textureName)
{
    if (m_system) m_system->setDither(enable, width, height, textureName ? textureName : "");
}

void SQParticle::seek(float ms)
{
    if (m_system) m_system->seek(ms);
}

void SQParticle::getMoveValue()
{
    // The script gets the scaled value, the same one applyState() gives to the system.
    writeScriptVector(move.m_scaledValue);
}

void SQParticle::getScaleValue()
{
    writeScriptVector(scale.m_scaledValue);
}

void SQParticle::getRotateValue()
{
    writeScriptVector(rotate.m_scaledValue);
}

void SQParticle::getColorValue()
{
    writeScriptVector(colour.m_scaledValue);
}

int SQParticle::isActivle()
{
    return m_system && m_system->isRunning() ? 1 : 0;
}

SquirrelObject SQParticle::getParameterTable()
{
    if (!m_system) return SquirrelObject();
    return makeParticleParameterTable(m_system->definition());
}

int SQParticle::setParameterTable(SquirrelObject table)
{
    // Checked before createFromTable(), which releases the current system before it reads the
    // table; a wrong argument thus leaves the running system alone.
    if (table.GetType() != OT_TABLE) return -1;
    // The result tells whether a table was given; whether it made a system
    // shows in isActivle and getParameterTable.
    createFromTable(table, m_3DMode);
    return 0;
}

int SQParticle::serialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    const uint32_t start = SStateRecord::begin(*file);
    SStateRecord::putCheckWord(*file);
    // A missing system still leaves a complete record with its check word in the stream; only the
    // return value, 0, tells that nothing was saved.
    const bool saved = m_system && m_system->save(*file) == 1;
    SStateRecord::end(*file, start);
    return saved ? 1 : 0;
}

int SQParticle::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    const uint32_t endPosition = SStateRecord::open(*file);
    if (endPosition == 0) return 0;
    // The order matters: the check word is read first, and load() is reached only when it matches
    // and a system exists. This call does not create one, so the script must do so beforehand.
    // close() runs either way and is told of the failure.
    const bool loaded = SStateRecord::expectCheckWord(*file) && m_system && m_system->load(*file) == 1;
    return SStateRecord::close(*file, endPosition, !loaded);
}

int SQParticle::prepareRender()
{
    // Also done while the object is erased, so the system holds current values when it is shown
    // again.
    applyState();
    if (!getErase() && m_system) m_system->prepareRender();
    return 0;
}

int SQParticle::render()
{
    // render() serves the 2D mode and submitToScene() the 3D mode; their opposite tests keep a
    // system from being drawn by both.
    if (!m_3DMode && !getErase() && m_system) m_system->render();
    return 0;
}

int SQParticle::submitToScene(CScene* scene)
{
    if (m_3DMode && !getErase() && m_system) m_system->submitToScene(scene);
    return 0;
}

void SQParticle::registerClass(HSQUIRRELVM v)
{
    using S = SQParticle;
    // The strings are the names scripts call, so changing one, even the spelling of isActivle,
    // breaks scripts that use it. Some differ from the C++ names because fade, move, scale and
    // rotate are already data members here.
    static const SScriptMethod<SQParticle> methods[] = {
        {"create", &S::create},
        {"createFromTable", &S::createFromTable},
        {"link", &S::link},
        {"linkEmitter", &S::linkEmitter},
        {"begin", &S::begin},
        {"end", &S::end},
        {"reset", &S::reset},
        {"fade", &S::startFade},
        {"move", &S::startMove},
        {"scale", &S::startScale},
        {"rotate", &S::startRotate},
        {"resetSpline", &S::resetSpline},
        {"setSpline", &S::setSpline},
        {"beginSpline", &S::beginSpline},
        {"setFrequency", &S::setFrequency},
        {"setColor", &S::setColor},
        {"setTimeScale", &S::setTimeScale},
        {"setSurface", &S::setSurface},
        {"setCamera", &S::setCamera},
        {"setDither", &S::setDither},
        {"seek", &S::seek},
        {"isFading", &S::isFading},
        {"isMoving", &S::isMoving},
        {"isScaling", &S::isScaling},
        {"isRotating", &S::isRotating},
        {"getFade", &S::getFade},
        {"getMove", &S::getMoveValue},
        {"getScale", &S::getScaleValue},
        {"getRotate", &S::getRotateValue},
        {"getColor", &S::getColorValue},
        {"getFrequency", &S::getFrequency},
        {"isActivle", &S::isActivle},
        {"getFadeTimer", &S::getFadeTimer},
        {"getMoveTimer", &S::getMoveTimer},
        {"getScaleTimer", &S::getScaleTimer},
        {"getRotateTimer", &S::getRotateTimer},
        {"getSplineTimer", &S::getSplineTimer},
        {"getFrequencyTimer", &S::getFrequencyTimer},
        {"getColorTimer", &S::getColorTimer},
        {"setFadeTimer", &S::setFadeTimer},
        {"setMoveTimer", &S::setMoveTimer},
        {"setScaleTimer", &S::setScaleTimer},
        {"setRotateTimer", &S::setRotateTimer},
        {"setSplineTimer", &S::setSplineTimer},
        {"setFrequencyTimer", &S::setFrequencyTimer},
        {"setColorTimer", &S::setColorTimer},
        {"getParameterTable", &S::getParameterTable},
        {"setParameterTable", &S::setParameterTable},
    };
    RegisterScriptClass<SQParticle>(v, "SQParticle", {renderingObjectMethods<SQParticle>(), methods});
}

}  // namespace Vaskel::Squirrel
