#include "Model/SQModel.h"

#include "App/CTask.h"
#include "Model/CModel.h"
#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

namespace {

std::string text(const char* value)
{
    return value ? value : "";
}

// Scripts number layers with integers; the model keys them unsigned.
uint32_t layerNumber(int layer)
{
    return static_cast<uint32_t>(layer);
}

}  // namespace

SQModel::~SQModel()
{
    if (m_model) m_model->release();
}

CTaskObject* SQModel::getEngineObject()
{
    return m_model;
}

int SQModel::update()
{
    return m_model ? m_model->update() : 0;
}

bool SQModel::is3DObject()
{
    return m_model && m_model->is3DObject();
}

int SQModel::cull(CScene* scene)
{
    return m_model && !getErase() ? m_model->cull(scene) : 0;
}

int SQModel::submitToScene(CScene* scene)
{
    return m_model && !getErase() ? m_model->submitToScene(scene) : 0;
}

int SQModel::prepareRender()
{
    if (m_model && !getErase()) m_model->prepareRender();
    return 0;
}

int SQModel::loadModel(const char* path)
{
    if (m_model) {
        m_model->setParent(nullptr);
        m_model->release();
    }
    // A failing load leaves a new, partly or wholly empty model in place.
    m_model = new CModel(getName());
    m_model->setTask(getTask());
    if (m_model->load(text(path)) < 0) return -1;
    // From now on the engine model is this object's node in the frame tree.
    m_model->setParent(getTask());
    if (CFrame* parent = getParent()) {
        parent->removeChild(this);
        setParent(nullptr);
    }
    return 0;
}

int SQModel::loadEmotion(const char* path)
{
    if (!m_model) return -1;
    return m_model->load(text(path)) < 0 ? -1 : 0;
}

int SQModel::loadMesh(const char*)
{
    return 0;
}

int SQModel::getMeshNum(const char* sourceName)
{
    if (!m_model) return 0;
    const std::string source = text(sourceName);
    if (source.empty()) return static_cast<int>(m_model->getMeshes().size());
    return m_model->countMeshes(source);
}

const char* SQModel::getMeshName(const char* sourceName, int index)
{
    if (!m_model) return nullptr;
    const std::string source = text(sourceName);
    if (source.empty()) {
        const auto& meshes = m_model->getMeshes();
        if (index < 0 || static_cast<size_t>(index) >= meshes.size()) return nullptr;
        return meshes[static_cast<size_t>(index)].name.c_str();
    }
    const SModelMesh* mesh = m_model->getMeshOfSource(source, index);
    return mesh ? mesh->name.c_str() : nullptr;
}

const char* SQModel::getModelName(const char* meshName)
{
    const std::string name = text(meshName);
    if (!m_model || name.empty()) return nullptr;
    const SModelMesh* mesh = m_model->findMesh(name);
    return mesh ? mesh->name.c_str() : nullptr;
}

int SQModel::getMeshVisible(const char* sourceName, const char* meshName)
{
    const std::string source = text(sourceName);
    const std::string name = text(meshName);
    if (!m_model || source.empty() || name.empty()) return 0;
    const SModelMesh* mesh = m_model->findSourceMesh(source, name);
    return mesh ? mesh->visible : 0;
}

SModelMesh* SQModel::meshOf(const char* sourceName, const char* meshName)
{
    if (!m_model) return nullptr;
    const std::string source = text(sourceName);
    return source.empty() ? m_model->findMesh(text(meshName))
                          : m_model->findSourceMesh(source, text(meshName));
}

int SQModel::getMaterialNum(const char* sourceName, const char* meshName)
{
    const SModelMesh* mesh = meshOf(sourceName, meshName);
    return mesh ? static_cast<int>(mesh->subsets.size()) : 0;
}

const char* SQModel::getMaterialName(const char* sourceName, const char* meshName, int index)
{
    const SModelMesh* mesh = meshOf(sourceName, meshName);
    if (!mesh || index < 0 || static_cast<size_t>(index) >= mesh->subsets.size()) return nullptr;
    return mesh->subsets[static_cast<size_t>(index)].materialName.c_str();
}

int SQModel::loadMotion(const char* path)
{
    if (m_model) m_model->loadMotion(text(path));
    return 0;
}

void SQModel::eraseMotion(const char* name)
{
    if (m_model) m_model->eraseMotion(text(name));
}

void SQModel::setMotion(const char* name)
{
    setLayerMotion(0, name);
}

void SQModel::addMotion(const char* name, int holdTime)
{
    addLayerMotion(0, name, holdTime);
}

void SQModel::setLayerMotion(int layer, const char* name)
{
    if (m_model) m_model->setLayerMotion(layerNumber(layer), text(name));
}

void SQModel::addLayerMotion(int layer, const char* name, int holdTime)
{
    if (m_model) m_model->addLayerMotion(layerNumber(layer), text(name), holdTime);
}

void SQModel::setMotionSpeed(const char* name, int speed)
{
    // The speed is read as an unsigned count of frames per second.
    if (m_model) m_model->setMotionSpeed(text(name), static_cast<float>(static_cast<uint32_t>(speed)));
}

void SQModel::setMotionLoop(const char* name, int loop)
{
    if (m_model) m_model->setMotionLoop(text(name), loop);
}

void SQModel::setStopAllMotion(int flag)
{
    if (m_model) m_model->setStopAllMotion(flag);
}

void SQModel::switchMotion()
{
    if (m_model) m_model->switchMotion(0);
}

void SQModel::resetPose()
{
    if (m_model) m_model->resetPose();
}

int SQModel::changeLayerActiveMotionFrameTime(int layer, float time, int flag)
{
    return m_model ? m_model->changeLayerActiveMotionFrameTime(layerNumber(layer), time, flag) : -1;
}

void SQModel::setLayerActiveMotionIndex(int layer, int index)
{
    if (m_model) m_model->setLayerActiveMotionIndex(layerNumber(layer), static_cast<uint32_t>(index));
}

void SQModel::setLayerActiveMotionTimer(int layer, float time)
{
    if (m_model) m_model->setLayerActiveMotionTimer(layerNumber(layer), time);
}

float SQModel::getLayerActiveMotionFrameTime(int layer)
{
    return m_model ? m_model->getActiveMotionTime(layerNumber(layer)) : 0.0f;
}

int SQModel::getLayerActiveMotionIndex(int layer)
{
    return m_model ? m_model->getLayerActiveMotionIndex(layerNumber(layer)) : 0;
}

float SQModel::getLayerActiveMotionTimer(int layer)
{
    return m_model ? m_model->getLayerActiveMotionTimer(layerNumber(layer)) : 0.0f;
}

float SQModel::getMotionMaxFrameTimeByName(const char* name)
{
    return m_model ? m_model->getMotionMaxFrameTime(text(name)) : 0.0f;
}

float SQModel::getOriginalMotionSpeedByName(const char* name)
{
    return m_model ? m_model->getOriginalMotionSpeed(text(name)) : 0.0f;
}

int SQModel::isMotionOver(int layer)
{
    return m_model ? m_model->isMotionOver(layerNumber(layer)) : 0;
}

int SQModel::isRemainMotion(int layer)
{
    return m_model ? m_model->isRemainMotion(layerNumber(layer)) : 0;
}

void SQModel::registerClass(HSQUIRRELVM v)
{
    using S = SQModel;
    static const SScriptMethod<S> methods[] = {
        {"loadModel", &S::loadModel},
        {"loadEmotion", &S::loadEmotion},
        {"loadMesh", &S::loadMesh},
        {"getMeshNum", &S::getMeshNum},
        {"getMeshName", &S::getMeshName},
        {"getModelName", &S::getModelName},
        {"getMeshVisible", &S::getMeshVisible},
        {"getMaterialNum", &S::getMaterialNum},
        {"getMaterialName", &S::getMaterialName},
        {"loadMotion", &S::loadMotion},
        {"eraseMotion", &S::eraseMotion},
        {"setMotion", &S::setMotion},
        {"addMotion", &S::addMotion},
        {"setLayerMotion", &S::setLayerMotion},
        {"addLayerMotion", &S::addLayerMotion},
        {"setMotionSpeed", &S::setMotionSpeed},
        {"setMotionLoop", &S::setMotionLoop},
        {"setStopAllMotion", &S::setStopAllMotion},
        {"switchMotion", &S::switchMotion},
        {"resetPose", &S::resetPose},
        {"waitMotion", &S::waitMotion},
        {"changeLayerActiveMotionFrameTime", &S::changeLayerActiveMotionFrameTime},
        {"setLayerActiveMotionIndex", &S::setLayerActiveMotionIndex},
        {"setLayerActiveMotionTimer", &S::setLayerActiveMotionTimer},
        {"getLayerActiveMotionFrameTime", &S::getLayerActiveMotionFrameTime},
        {"getLayerActiveMotionIndex", &S::getLayerActiveMotionIndex},
        {"getLayerActiveMotionTimer", &S::getLayerActiveMotionTimer},
        {"getMotionMaxFrameTimeByName", &S::getMotionMaxFrameTimeByName},
        {"getOriginalMotionSpeedByName", &S::getOriginalMotionSpeedByName},
        {"isMotionOver", &S::isMotionOver},
        {"isRemainMotion", &S::isRemainMotion},
    };
    RegisterScriptClass<SQModel>(
        v, "SQModel", {renderingObjectMethods<SQModel>(), std::span<const SScriptMethod<S>>(methods)});
}

}  // namespace Vaskel::Squirrel
