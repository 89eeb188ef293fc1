#include "Particle/SQParticle.h"

#include <algorithm>

#include "App/CApp.h"
#include "App/CTask.h"
#include "Particle/CParticle.h"
#include "Particle/ParticleFields.h"
#include "Particle/ParticleParameterTable.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Squirrel {

namespace {

constexpr float kMillisecondsPerFrame = 16.666666f;

}  // namespace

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

void SQParticle::releaseSystem()
{
    if (m_system) m_system->release();
    m_system = nullptr;
}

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
    m_system->setTransform(Vurne::Matrix4x4::RotationZXY(r.x, r.y, r.z) * Vurne::Matrix4x4::Scaling(s) *
                           Vurne::Matrix4x4::Translation(t));
    return 0;
}

void SQParticle::begin()
{
    if (!m_system) return;
    applyState();
    m_system->restart();
    m_system->play();
}

void SQParticle::end()
{
    if (m_system) m_system->stop();
}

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
    fade.update();
    move.update();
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
    step = step < 0.0f ? 0.0f : std::min(step, std::max(elapsed, 0.0f));
    m_system->advance(step * frequency.m_scaledValue);
    return 0;
}

int SQParticle::prepareRender()
{
    applyState();
    if (!getErase() && m_system) m_system->prepareRender();
    return 0;
}

int SQParticle::render()
{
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
    static const SScriptMethod<SQParticle> methods[] = {
        {"create", &S::create}, {"createFromTable", &S::createFromTable},
        {"begin", &S::begin},   {"end", &S::end},
        {"reset", &S::reset},
    };
    RegisterScriptClass<SQParticle>(
        v, "SQParticle",
        {renderingObjectMethods<SQParticle>(), std::span<const SScriptMethod<SQParticle>>(methods)});
}

}  // namespace Vaskel::Squirrel
