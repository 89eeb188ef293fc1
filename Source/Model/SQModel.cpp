#include "Model/SQModel.h"

#include <algorithm>

#include "App/CFile.h"
#include "App/CTask.h"
#include "App/SStateRecord.h"
#include "Model/CModel.h"
#include "Model/SQModelMaterialTable.h"
#include "Scene/FrameLinks.h"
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

int SQModel::serialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    const uint32_t start = SStateRecord::begin(*file);
    SStateRecord::putCheckWord(*file);
    const int result = m_model ? m_model->serialize(*file) : 0;
    SStateRecord::end(*file, start);
    return result ? 1 : 0;
}

int SQModel::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    const uint32_t endPosition = SStateRecord::open(*file);
    if (endPosition == 0) return 0;
    const bool loaded = SStateRecord::expectCheckWord(*file) && m_model && m_model->deserialize(*file) != 0;
    return SStateRecord::close(*file, endPosition, !loaded);
}

void SQModel::adoptModel(CModel* model)
{
    if (m_model) m_model->release();
    m_model = model;
}

CModel* SQModel::modelForLoad()
{
    if (m_model) {
        m_model->setParent(nullptr);
        m_model->release();
    }
    m_model = new CModel(getName());
    m_model->setTask(getTask());
    return m_model;
}

int SQModel::loadModel(const char* path)
{
    // A failing load leaves a new, partly or wholly empty model in place.
    CModel* model = modelForLoad();
    if (model->load(text(path)) < 0) return -1;
    // From now on the engine model is this object's node in the frame tree.
    model->setParent(getTask());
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

void SQModel::link(const char* name)
{
    if (!m_model) return;
    linkFrameByName(*m_model, getTask(), text(name), m_model->getTask());
    m_model->updateWorldMatrix();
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

void SQModel::eraseMesh(const char* meshName)
{
    if (!m_model) return;
    auto& meshes = m_model->getMeshes();
    const std::string name = text(meshName);
    const auto found =
        std::find_if(meshes.begin(), meshes.end(), [&](const SModelMesh& mesh) { return mesh.name == name; });
    if (found != meshes.end()) meshes.erase(found);
}

int SQModel::setMaterialVisible(const char* sourceName, const char* meshName, const char* materialName,
                                int visible)
{
    if (!m_model) return -1;
    return m_model->setMaterialVisible(text(sourceName), text(meshName), text(materialName), visible);
}

int SQModel::getMaterialVisible(const char* sourceName, const char* meshName, const char* materialName)
{
    return m_model ? m_model->getMaterialVisible(text(sourceName), text(meshName), text(materialName)) : 0;
}

int SQModel::setMaterialTexture(const char* sourceName, const char* meshName, const char* materialName,
                                int slot, const char* path)
{
    if (!m_model) return -1;
    return m_model->setMaterialTexture(text(sourceName), text(meshName), text(materialName), slot,
                                       text(path));
}

int SQModel::setMaterialSampler(const char* sourceName, const char* meshName, const char* materialName,
                                int slot, int filter, int addressMode)
{
    if (!m_model) return -1;
    return m_model->setMaterialSampler(text(sourceName), text(meshName), text(materialName), slot, filter,
                                       addressMode);
}

int SQModel::setMaterialTable(const char* sourceName, const char* meshName, const char* materialName,
                              SquirrelObject table)
{
    if (!m_model) return -1;
    return applyMaterialTable(*m_model, {text(sourceName), text(meshName), text(materialName)}, table);
}

int SQModel::loadMaterial(const char* sourceName, const char* meshName, const char* materialName,
                          const char* path)
{
    if (!m_model) return -1;
    return m_model->loadMaterial(text(sourceName), text(meshName), text(materialName), text(path)) < 0 ? -1
                                                                                                       : 0;
}

int SQModel::setMaterialDiffuseColor(const char* sourceName, const char* meshName, const char* materialName,
                                     float r, float g, float b, int timeMs)
{
    if (!m_model) return -1;
    m_model->setMaterialDiffuseColor(text(sourceName), text(meshName), text(materialName), {r, g, b, 1.0f},
                                     static_cast<unsigned>(timeMs));
    return 0;
}

void SQModel::clearMaterial()
{
    if (m_model) m_model->clearMaterial();
}

void SQModel::remake()
{
    if (m_model) m_model->remake();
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
        {"setPriority", &S::setPriority},
        {"getPriority", &S::getPriority},
        {"setErase", &S::setErase},
        {"getErase", &S::getErase},
        {"loadModel", &S::loadModel},
        {"loadEmotion", &S::loadEmotion},
        {"loadMesh", &S::loadMesh},
        {"link", &S::link},
        {"serialize", &S::serialize},
        {"deserialize", &S::deserialize},
        {"getMeshNum", &S::getMeshNum},
        {"getMeshName", &S::getMeshName},
        {"getModelName", &S::getModelName},
        {"getMeshVisible", &S::getMeshVisible},
        {"eraseMesh", &S::eraseMesh},
        {"setMeshVisible", &S::setMeshVisible},
        {"setMeshDrawToEnd", &S::setMeshDrawToEnd},
        {"getMaterialNum", &S::getMaterialNum},
        {"getMaterialName", &S::getMaterialName},
        {"setMaterialVisible", &S::setMaterialVisible},
        {"getMaterialVisible", &S::getMaterialVisible},
        {"setMaterialTexture", &S::setMaterialTexture},
        {"setMaterialSampler", &S::setMaterialSampler},
        {"setMaterialTable", &S::setMaterialTable},
        {"loadMaterial", &S::loadMaterial},
        {"setMaterialDiffuseColor", &S::setMaterialDiffuseColor},
        {"clearMaterial", &S::clearMaterial},
        {"remake", &S::remake},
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
    RegisterScriptClass<SQModel>(v, "SQModel", {std::span<const SScriptMethod<S>>(methods)});
}

}  // namespace Vaskel::Squirrel
