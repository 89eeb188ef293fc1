/*
 * Passes the calls of a script object on to one reference-counted engine model, turning null
 * strings into empty ones and script integers into unsigned layers and times. loadModel gets a
 * fresh model from modelForLoad, and after a successful load that model stands in the frame tree
 * in place of the script object. Clones share the model, so its frameDriver field names the one
 * object that steps it, and releaseModel clears the field for the next. Without a model the
 * forwarding calls do nothing or answer a neutral value such as 0, -1 or null, while serialize
 * still writes a record.
 */
#include "Model/SQModel.h"

#include <algorithm>

#include "App/CFile.h"
#include "App/CTask.h"
#include "App/SStateRecord.h"
#include "Model/CModel.h"
#include "Model/SQModelCloneHook.h"
#include "Model/SQModelMaterialTable.h"
#include "Scene/FrameLinks.h"
#include "Scene/SceneScriptResults.h"
#include "Script/SVectorArgument.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptCall.h"
#include "Tween/CEffectShake.h"

namespace Vaskel::Squirrel {

namespace {

// Constructing a std::string from a null pointer is undefined, so script strings pass through here
// before they reach the model; null and "" become the same empty name.
std::string text(const char* value)
{
    return value ? value : "";
}

// Scripts number layers with integers; the model keys them unsigned.
uint32_t layerNumber(int layer)
{
    // A negative layer is not rejected but wraps: -1 becomes key 4294967295.
    return static_cast<uint32_t>(layer);
}

// Scripts give times as integers; the tweens take them unsigned.
unsigned milliseconds(int time)
{
    // Negative times wrap as well, so -1 becomes 4294967295 ms, a very long tween. Code that needs
    // the immediate case tests the script's own integer for 0.
    return static_cast<unsigned>(time);
}

// A script integer read as an unsigned 32-bit count, as a float: -1 gives
// 4294967296.0.
float unsignedFloat(int value)
{
    return static_cast<float>(static_cast<uint32_t>(value));
}

// Empty names mean "none" to the physics operations.
const char* nullWhenEmpty(const char* name)
{
    // The pointer is tested before its first character is read. The result still points into the
    // caller's string; nothing is copied.
    return name && *name ? name : nullptr;
}

// A time clamped to 0..duration; NaN counts as 0.
float clampedTime(float time, float duration)
{
    // NaN fails the > test like any other comparison and so takes the 0 branch. With a duration of
    // 500, a time of 700 gives 500 and -20 gives 0.
    return time > 0.0f ? std::min(time, duration) : 0.0f;
}

// Reads three registers in a row, so x must be the index of an X component whose Y and Z follow
// directly in the enumeration.
Vurne::Vector3D mathVector(Squirrel::SMathRegisters::Index x)
{
    using R = Squirrel::SMathRegisters;
    return {readMathRegister(x), readMathRegister(R::Index(x + 1)), readMathRegister(R::Index(x + 2))};
}

// Starts a scale or rotation tween from its current value; at 0 ms the
// local matrix is rebuilt and the motions are re-applied over it at once.
void startTransform(CModel& model, CTweenValue3D& tween, const Vurne::Vector3D& to, int timeMs, int easing)
{
    model.setDirty();
    // Passing m_value as the start lets a call made during a running tween go on from the value
    // reached, without a jump.
    tween.start(tween.m_value, to, milliseconds(timeMs), easing);
    // A timed tween leaves with only the dirty mark set; the steps below serve the immediate
    // change.
    if (timeMs != 0) return;
    // The order matters: the motions are laid over the fresh local matrix, so the rebuild comes
    // first.
    model.updateLocalMatrix();
    model.switchMotion(0);
}

// Jumps to a point in time within the tween's own duration. Unlike startTransform it rebuilds
// nothing itself and only leaves the dirty mark.
void seekTransform(CModel& model, CTweenValue3D& tween, float timeMs)
{
    tween.setTimer(clampedTime(timeMs, tween.m_duration));
    model.setDirty();
}

}  // namespace

// The base part is built anew from the name rather than copied, so other state has to be carried
// over by hand. The model pointer is shared: a move made through the clone shows in the original
// too.
SQModel::SQModel(const SQModel& original) : SQRenderingObject(original.getName()), m_model(original.m_model)
{
    // getErase is not const, hence the cast. The flag is taken over before the early return, so a
    // clone of an object without a model gets it as well.
    setErase(const_cast<SQModel&>(original).getErase());
    if (!m_model) return;
    // Pairs with the release in releaseModel. Without it, the first sharer to go would give back a
    // reference that the other still relies on.
    m_model->addRef();
    // Like the original after its load, the clone is not a node of the frame tree.
    if (!original.getParent()) detachFromFrameTree();
}

// A model that a clone keeps alive must not go on naming this object as its frameDriver, and
// releaseModel sees to that while the object still exists.
SQModel::~SQModel()
{
    releaseModel();
}

// A second call finds null and returns, so the destructor, adoptModel and modelForLoad can call
// this without checking first.
void SQModel::releaseModel()
{
    if (!m_model) return;
    // This must come before release, which may end the model. With the field null, the next sharer
    // to update claims the model; a stale pointer would match none of them and the model would
    // stop advancing.
    if (m_model->frameDriver == this) m_model->frameDriver = nullptr;
    m_model->release();
    m_model = nullptr;
}

// Undoes both halves of the link, the parent's child entry and this object's parent pointer. An
// object without a parent is left as it is.
void SQModel::detachFromFrameTree()
{
    if (CFrame* parent = getParent()) {
        parent->removeChild(this);
        setParent(nullptr);
    }
}

// Hands out the model without adding a reference; null until there is one.
CTaskObject* SQModel::getEngineObject()
{
    return m_model;
}

// The first sharer to get here claims the model and keeps it until its releaseModel.
int SQModel::update()
{
    if (!m_model) return 0;
    // Of the script objects sharing a model, one steps it.
    if (!m_model->frameDriver) m_model->frameDriver = this;
    // The other sharers answer 0 without stepping. With an original and two clones, three calls
    // per frame advance the model once, not three times.
    return m_model->frameDriver == this ? m_model->update() : 0;
}

bool SQModel::is3DObject()
{
    return m_model && m_model->is3DObject();
}

// The erase flag belongs to the script object, not the model: an erased object stops passing the
// model on, while a sharer whose flag is clear still does.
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

// Answers 0 when no stream of that name is found, and also when the model is absent or fails; any
// other model result becomes 1.
int SQModel::serialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    // The start position is kept because end needs it to complete the record after the contents
    // are written.
    const uint32_t start = SStateRecord::begin(*file);
    SStateRecord::putCheckWord(*file);
    const int result = m_model ? m_model->serialize(*file) : 0;
    // The record is closed even if the model failed or is absent, so the stream does not keep a
    // half-open record.
    SStateRecord::end(*file, start);
    return result ? 1 : 0;
}

int SQModel::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    const uint32_t endPosition = SStateRecord::open(*file);
    // An end position of 0 means that no record was opened, so there is nothing to close.
    if (endPosition == 0) return 0;
    // The order of the tests is the reading order: the check word stands before the model's state.
    // A wrong word or an absent model leaves the state unread and counts as a failure.
    const bool loaded = SStateRecord::expectCheckWord(*file) && m_model && m_model->deserialize(*file) != 0;
    // close runs after a failure too. It gets the record's end position and the failure flag, and
    // its answer is the result of the whole call.
    return SStateRecord::close(*file, endPosition, !loaded);
}

// No addRef here: the caller's reference becomes this object's. The old model is released first,
// so passing the model already held requires a separate reference to it.
void SQModel::adoptModel(CModel* model)
{
    releaseModel();
    m_model = model;
}

CModel* SQModel::modelForLoad()
{
    // A model that a clone still shows stays in the frame tree.
    if (m_model && m_model->getRefCount() == 1) m_model->setParent(nullptr);
    // This sets m_model to null, so the parent of the old model has to be cleared before it.
    releaseModel();
    // The reference that the new model starts with becomes this object's, so no addRef follows.
    m_model = new CModel(getName());
    // link later reads this task back from the model as the parent to fall back on.
    m_model->setTask(getTask());
    return m_model;
}

// The earlier model is given up before the file is read, so a failed load does not bring it back.
// Any negative load result is answered as -1.
int SQModel::loadModel(const char* path)
{
    // A failing load leaves a new, partly or wholly empty model in place.
    CModel* model = modelForLoad();
    // Returning here skips setParent, so a model whose load failed is not hung under the task.
    if (model->load(text(path)) < 0) return -1;
    // A file that holds neither frames nor meshes (an empty file) gave no model.
    if (model->getFrames().empty() && model->getMeshes().empty()) return -1;
    // From now on the engine model is this object's node in the frame tree.
    model->setParent(getTask());
    // Keeps the pair from standing in the tree twice. On a later load the script object has no
    // parent any more and the call changes nothing.
    detachFromFrameTree();
    return 0;
}

// Loads a further file into the existing model, so a model must be there first. The model's place
// in the frame tree is not touched.
int SQModel::loadEmotion(const char* path)
{
    if (!m_model) return -1;
    return m_model->load(text(path)) < 0 ? -1 : 0;
}

// Ignores the path and answers 0.
int SQModel::loadMesh(const char*)
{
    return 0;
}

void SQModel::link(const char* name)
{
    if (!m_model) return;
    linkFrameByName(*m_model, getTask(), text(name), m_model->getTask());
    // A new parent changes the world matrix even though the local one stays the same, so it is
    // recomputed at once instead of at the next update.
    m_model->updateWorldMatrix();
}

int SQModel::getMeshNum(const char* sourceName)
{
    if (!m_model) return 0;
    const std::string source = text(sourceName);
    // Null and "" both arrive here and count the meshes of every source.
    if (source.empty()) return static_cast<int>(m_model->getMeshes().size());
    return m_model->countMeshes(source);
}

// The returned pointer belongs to the mesh's own name string, so it lasts only as long as that
// mesh stays unchanged in the model.
const char* SQModel::getMeshName(const char* sourceName, int index)
{
    if (!m_model) return nullptr;
    const std::string source = text(sourceName);
    if (source.empty()) {
        const auto& meshes = m_model->getMeshes();
        // With 3 meshes, indexes 0 to 2 pass, while -1 and 3 give null.
        if (index < 0 || static_cast<size_t>(index) >= meshes.size()) return nullptr;
        return meshes[static_cast<size_t>(index)].name.c_str();
    }
    const SModelMesh* mesh = m_model->getMeshOfSource(source, index);
    return mesh ? mesh->name.c_str() : nullptr;
}

// Answers the found mesh's own name, so it serves as a test for existence: null means no such
// mesh, an empty name or no model.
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
    // Both names are required here, unlike in meshOf, where an empty source falls back to the mesh
    // name alone.
    if (!m_model || source.empty() || name.empty()) return 0;
    const SModelMesh* mesh = m_model->findSourceMesh(source, name);
    return mesh ? mesh->visible : 0;
}

// The common lookup of the material queries. The result points into the model's mesh list, so use
// it at once: eraseMesh or a new load invalidates it.
SModelMesh* SQModel::meshOf(const char* sourceName, const char* meshName)
{
    if (!m_model) return nullptr;
    const std::string source = text(sourceName);
    return source.empty() ? m_model->findMesh(text(meshName))
                          : m_model->findSourceMesh(source, text(meshName));
}

// Counts subsets, not distinct names: a material used by two subsets of the mesh counts twice.
int SQModel::getMaterialNum(const char* sourceName, const char* meshName)
{
    const SModelMesh* mesh = meshOf(sourceName, meshName);
    return mesh ? static_cast<int>(mesh->subsets.size()) : 0;
}

const char* SQModel::getMaterialName(const char* sourceName, const char* meshName, int index)
{
    const SModelMesh* mesh = meshOf(sourceName, meshName);
    // Accepts the indexes 0 to getMaterialNum - 1 for the same source and mesh.
    if (!mesh || index < 0 || static_cast<size_t>(index) >= mesh->subsets.size()) return nullptr;
    return mesh->subsets[static_cast<size_t>(index)].materialName.c_str();
}

void SQModel::eraseMesh(const char* meshName)
{
    if (!m_model) return;
    // Must be a reference: on a copy the erase below would not reach the model.
    auto& meshes = m_model->getMeshes();
    const std::string name = text(meshName);
    const auto found =
        std::find_if(meshes.begin(), meshes.end(), [&](const SModelMesh& mesh) { return mesh.name == name; });
    // Erasing the end iterator is undefined, hence the test. Later meshes move down one place:
    // after index 1 of 4 is erased, the old index 2 answers to 1.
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
    // The braces build the material address in the order source, mesh, material.
    return applyMaterialTable(*m_model, {text(sourceName), text(meshName), text(materialName)}, table);
}

int SQModel::loadMaterial(const char* sourceName, const char* meshName, const char* materialName,
                          const char* path)
{
    if (!m_model) return -1;
    // Any negative result becomes -1 and any other 0, so scripts see just these two values.
    return m_model->loadMaterial(text(sourceName), text(meshName), text(materialName), text(path)) < 0 ? -1
                                                                                                       : 0;
}

int SQModel::setMaterialDiffuseColor(const char* sourceName, const char* meshName, const char* materialName,
                                     float r, float g, float b, int timeMs)
{
    if (!m_model) return -1;
    // Scripts give no alpha, so it is fixed at 1.0. The call answers 0 whenever there is a model,
    // whether or not a material matched.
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

// -1 when the file cannot be read as motions, as the other loads answer.
int SQModel::loadMotion(const char* path)
{
    return m_model ? m_model->loadMotion(text(path)) : -1;
}

void SQModel::eraseMotion(const char* name)
{
    if (m_model) m_model->eraseMotion(text(name));
}

// setMotion and addMotion are the layer 0 forms of setLayerMotion and addLayerMotion, so a change
// to those reaches these too.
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
    // The index wraps like a layer number: -1 reaches the model as 4294967295.
    if (m_model) m_model->setLayerActiveMotionIndex(layerNumber(layer), static_cast<uint32_t>(index));
}

void SQModel::setLayerActiveMotionTimer(int layer, float time)
{
    if (m_model) m_model->setLayerActiveMotionTimer(layerNumber(layer), time);
}

float SQModel::getLayerActiveMotionFrameTime(int layer)
{
    // Asks getActiveMotionTime, a different query from the one behind getLayerActiveMotionTimer.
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
    // Without a model the answer is 0, which reads as "not over".
    return m_model ? m_model->isMotionOver(layerNumber(layer)) : 0;
}

int SQModel::isRemainMotion(int layer)
{
    return m_model ? m_model->isRemainMotion(layerNumber(layer)) : 0;
}

int SQModel::loadMorph(const char* meshName, const char* path)
{
    return m_model ? m_model->loadMorph(text(meshName), text(path)) : -1;
}

int SQModel::loadMorphList(const char* path)
{
    return m_model ? m_model->loadMorphList(text(path)) : -1;
}

int SQModel::eraseMorph(const char* meshName, const char* morphName)
{
    return m_model ? m_model->eraseMorph(text(meshName), text(morphName)) : -1;
}

int SQModel::clearMorph(const char* meshName)
{
    return m_model ? m_model->clearMorph(text(meshName)) : -1;
}

int SQModel::setMorph(const char* meshName, const char* sourceMorph, const char* targetMorph)
{
    return m_model ? m_model->setMorph(text(meshName), text(sourceMorph), text(targetMorph)) : -1;
}

void SQModel::setMorphWeight(const char* meshName, float weight, int timeMs, int easing)
{
    if (m_model) m_model->setMorphWeight(text(meshName), weight, milliseconds(timeMs), easing);
}

float SQModel::getMorphWeight(const char* meshName)
{
    // The model answers with a pointer that may be null, so 0.0 can mean a weight of zero, no
    // weight found or no model.
    const float* weight = m_model ? m_model->getMorphWeight(text(meshName)) : nullptr;
    return weight ? *weight : 0.0f;
}

float SQModel::getMorphTimer(const char* meshName)
{
    return m_model ? m_model->getMorphTimer(text(meshName)) : 0.0f;
}

void SQModel::setMorphTimer(const char* meshName, float timeMs)
{
    // The time goes on unclamped, whereas setShakeTimer limits it before passing it on.
    if (m_model) m_model->setMorphTimer(text(meshName), timeMs);
}

SquirrelObject SQModel::getActiveMorphName(const char*)
{
    // A new table is made on each call, so a script may change its copy without affecting later
    // answers.
    SquirrelObject names = CreateTable();
    names.SetValue("start", "");
    names.SetValue("end", "");
    return names;
}

void SQModel::setAnimationColorUV(const char* meshName, const char* materialName, float u, float v)
{
    if (m_model) m_model->setAnimationColorUV(text(meshName), text(materialName), {u, v});
}

void SQModel::setAnimationBumpUV(const char* meshName, const char* materialName, float u, float v)
{
    if (m_model) m_model->setAnimationBumpUV(text(meshName), text(materialName), {u, v});
}

void SQModel::setDiffuseColor(float r, float g, float b, int timeMs)
{
    if (m_model) m_model->setDiffuseColor({r, g, b, 1.0f}, milliseconds(timeMs));
}

void SQModel::move(float x, float y, float z, int timeMs, int easing)
{
    if (!m_model) return;
    m_model->move(x, y, z, milliseconds(timeMs), easing);
    // Only exactly 0 is immediate. The rebuild follows the start of the tween so that it picks up
    // the new position; unlike scale and rotate, no motions are re-applied here.
    if (timeMs == 0) m_model->updateLocalMatrix();
}

void SQModel::scale(float x, float y, float z, int timeMs, int easing)
{
    if (m_model) startTransform(*m_model, m_model->scaleTween, {x, y, z}, timeMs, easing);
}

void SQModel::rotate(float x, float y, float z, int timeMs, int easing)
{
    if (m_model) startTransform(*m_model, m_model->rotationTween, {x, y, z}, timeMs, easing);
}

// The script must fill both register vectors before the call. They are read here once, so later
// register changes do not affect a shake already started.
void SQModel::shake(int periodMs, int mode, int durationMs, int easing, int swingEasing)
{
    using R = SMathRegisters;
    if (!m_model) return;
    m_model->shake(mathVector(R::V3_1_X), mathVector(R::V3_2_X), milliseconds(periodMs), mode,
                   milliseconds(durationMs), easing, swingEasing);
}

void SQModel::randomShake(int periodMs, int mode, int durationMs, int easing, int swingEasing)
{
    using R = SMathRegisters;
    if (!m_model) return;
    m_model->randomShake(mathVector(R::V3_1_X), mathVector(R::V3_2_X), milliseconds(periodMs), mode,
                         milliseconds(durationMs), easing, swingEasing);
}

void SQModel::resetSpline()
{
    if (m_model) m_model->resetSpline();
}

void SQModel::setSpline(float x, float y, float z, int timeMs, float param)
{
    // The key takes time and param before the position, unlike the script's order. Its time is a
    // float, which holds whole milliseconds exactly up to 16777216; 16777217 is rounded to
    // 16777216.
    if (m_model) m_model->path.addKey(unsignedFloat(timeMs), param, {x, y, z});
}

void SQModel::beginSpline(int durationMs, int easing)
{
    if (m_model) m_model->beginSpline(milliseconds(durationMs), easing);
}

void SQModel::setTimeScale(float scale)
{
    if (m_model) m_model->setTimeScale(scale);
}

void SQModel::getMove()
{
    // Reports m_scaledValue, whereas startTransform begins new tweens at m_value; the two fields
    // are not interchangeable.
    if (m_model) writeScriptVector(m_model->positionTween.m_scaledValue);
}

void SQModel::getScaleOfModel()
{
    if (m_model) writeScriptVector(m_model->scaleTween.m_scaledValue);
}

void SQModel::getRotate()
{
    if (m_model) writeScriptVector(m_model->rotationTween.m_scaledValue);
}

int SQModel::isMoving()
{
    return m_model ? m_model->positionTween.m_active : 0;
}

int SQModel::isScaling()
{
    return m_model ? m_model->scaleTween.m_active : 0;
}

int SQModel::isRotating()
{
    return m_model ? m_model->rotationTween.m_active : 0;
}

float SQModel::getMoveTimer()
{
    return m_model ? m_model->positionTween.m_timer : 0.0f;
}

float SQModel::getScaleTimer()
{
    return m_model ? m_model->scaleTween.m_timer : 0.0f;
}

float SQModel::getRotateTimer()
{
    return m_model ? m_model->rotationTween.m_timer : 0.0f;
}

float SQModel::getSplineTimer()
{
    return m_model ? m_model->path.m_progress.m_timer : 0.0f;
}

float SQModel::getShakeTimer()
{
    // No model and no shake both end in null, and so in 0.0.
    const CEffectShake* effect = m_model ? m_model->getShake() : nullptr;
    return effect ? effect->getTimer() : 0.0f;
}

void SQModel::setMoveTimer(float timeMs)
{
    if (m_model) seekTransform(*m_model, m_model->positionTween, timeMs);
}

void SQModel::setScaleTimer(float timeMs)
{
    if (m_model) seekTransform(*m_model, m_model->scaleTween, timeMs);
}

void SQModel::setRotateTimer(float timeMs)
{
    if (m_model) seekTransform(*m_model, m_model->rotationTween, timeMs);
}

void SQModel::setSplineTimer(float timeMs)
{
    if (m_model) m_model->setSplineTimer(timeMs);
}

void SQModel::setShakeTimer(float timeMs)
{
    CEffectShake* effect = m_model ? m_model->getShake() : nullptr;
    // Clamps to the effect's own duration, as seekTransform does for tweens, but does not mark the
    // model dirty here.
    if (effect) effect->setTimer(clampedTime(timeMs, effect->getDuration()));
}

int SQModel::exportPhysicsSetting(const char* frameName, const char* path)
{
    // These names skip text(), so a null pointer goes on to the model as null rather than as an
    // empty string.
    return m_model ? m_model->exportPhysicsSetting(frameName, path) : -1;
}

int SQModel::importPhysicsSetting(const char* path, const char* groupName, int worldId)
{
    // The address is that of this call's parameter, so it is valid only until the call returns.
    // The path is passed on raw, but an empty group name becomes null.
    return m_model ? m_model->importPhysicsSetting(path, nullWhenEmpty(groupName), &worldId) : -1;
}

void SQModel::erasePhysicsObject(const char* groupName)
{
    // The engine erases everything for no group, so an empty name becomes none.
    if (m_model) m_model->erasePhysicsObject(nullWhenEmpty(groupName));
}

void SQModel::resetPhysics()
{
    if (m_model) m_model->resetPhysics(0);
}

// Methods inherited from the base, such as setPriority, are listed too. The strings are what
// scripts call, so they stay fixed when a C++ method is renamed; getScale, for one, is bound to
// getScaleOfModel.
void SQModel::registerClass(HSQUIRRELVM v)
{
    using S = SQModel;
    // Static, so the table is built once and outlives the call; the span passed below only points
    // into it.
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
        {"loadMorph", &S::loadMorph},
        {"loadMorphList", &S::loadMorphList},
        {"eraseMorph", &S::eraseMorph},
        {"clearMorph", &S::clearMorph},
        {"setMorph", &S::setMorph},
        {"setMorphWeight", &S::setMorphWeight},
        {"getMorphWeight", &S::getMorphWeight},
        {"getMorphTimer", &S::getMorphTimer},
        {"setMorphTimer", &S::setMorphTimer},
        {"getMorphNum", &S::getMorphNum},
        {"getMorphName", &S::getMorphName},
        {"getActiveMorphName", &S::getActiveMorphName},
        {"setAnimationColorUV", &S::setAnimationColorUV},
        {"setAnimationBumpUV", &S::setAnimationBumpUV},
        {"setDiffuseColor", &S::setDiffuseColor},
        {"move", &S::move},
        {"scale", &S::scale},
        {"rotate", &S::rotate},
        {"shake", &S::shake},
        {"randomShake", &S::randomShake},
        {"resetSpline", &S::resetSpline},
        {"setSpline", &S::setSpline},
        {"beginSpline", &S::beginSpline},
        {"setTimeScale", &S::setTimeScale},
        {"getMove", &S::getMove},
        {"getScale", &S::getScaleOfModel},
        {"getRotate", &S::getRotate},
        {"isMoving", &S::isMoving},
        {"isScaling", &S::isScaling},
        {"isRotating", &S::isRotating},
        {"getMoveTimer", &S::getMoveTimer},
        {"getScaleTimer", &S::getScaleTimer},
        {"getRotateTimer", &S::getRotateTimer},
        {"getSplineTimer", &S::getSplineTimer},
        {"getShakeTimer", &S::getShakeTimer},
        {"setMoveTimer", &S::setMoveTimer},
        {"setScaleTimer", &S::setScaleTimer},
        {"setRotateTimer", &S::setRotateTimer},
        {"setSplineTimer", &S::setSplineTimer},
        {"setShakeTimer", &S::setShakeTimer},
        {"exportPhysicsSetting", &S::exportPhysicsSetting},
        {"importPhysicsSetting", &S::importPhysicsSetting},
        {"erasePhysicsObject", &S::erasePhysicsObject},
        {"enablePhysics", &S::enablePhysics},
        {"physicsKinematic", &S::physicsKinematic},
        {"resetPhysics", &S::resetPhysics},
        {"checkHitCollisionLine", &S::checkHitCollisionLine},
        {"checkHitCollisionPoint", &S::checkHitCollisionPoint},
        {"checkSortHitCollisionLine", &S::checkSortHitCollisionLine},
    };
    // The inner call runs first, and its result is handed to the clone hook, so the class is
    // defined before cloning is added to it.
    RegisterCloneHook<SQModel>(
        v, RegisterScriptClass<SQModel>(v, "SQModel", {std::span<const SScriptMethod<S>>(methods)}));
}

}  // namespace Vaskel::Squirrel
