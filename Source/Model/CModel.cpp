/*
 * Drives an animated model from load to draw. Loading goes through a reader that fills the model's
 * meshes, frames, motions and morphs; playing then looks these up by name and hands them to layer
 * managers kept in a map by number. Once per frame, update() turns the frame time into a motion
 * step, advances the layers, then the morph weights, then the base class. Missing names and layers
 * mostly give a quiet 0 or a default, while loading, material and morph setup calls report -1.
 * Culling and submission pass the model on to free functions.
 */
#include "Model/CModel.h"

#include <algorithm>

#include "App/CFile.h"
#include "Model/CCSVLoader.h"
#include "Model/CMdlLoader.h"
#include "Model/CModelAnimation.h"
#include "Model/CModelFrame.h"
#include "Model/CModelMotionManager.h"
#include "Model/CModelTextureAnimationManager.h"
#include "Model/ModelSceneSubmission.h"
#include "Model/SubsetMaterial.h"
#include "Scene/CScene.h"
#include "Tween/TweenFrameTime.h"
#include "Vurne/IMeshBuffer.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// In bytes. A longer path is cut before the search for a slash or a dot, so it loses its end, not
// its start.
constexpr size_t kMaxPathLength = 1023;
// 1000 ms / 60, the length of one frame at 60 frames per second.
constexpr float kMsPerFrame = 16.666666f;
// A name addLayerMotion() takes as a queue entry without a motion, so a motion stored under this
// very name cannot be queued.
const std::string kLoopMarker = "LOOP";

}  // namespace

// Cuts at the first dot, not the last: "a/walk.fast.anm" gives "walk" with cut and "walk.fast.anm"
// without. A name with no dot stays whole, since find() then returns npos and substr() takes
// everything. loadMotion() relies on the cut form as the key under which motions are found.
std::string getFileBaseName(const std::string& path, bool cut)
{
    const std::string bounded = path.substr(0, kMaxPathLength);
    const size_t slash = bounded.find_last_of("/\\");
    std::string name = slash == std::string::npos ? bounded : bounded.substr(slash + 1);
    if (cut) name = name.substr(0, name.find('.'));
    return name;
}

CModel::CModel(const std::string& name) : CModelBase(name)
{
    layers[0] = new CModelMotionManager(this);
    textureAnimation = new CModelTextureAnimationManager(this);
}

CModel::~CModel()
{
    // The managers were built with a pointer to this model, so their references are dropped here,
    // while the derived members still exist and before the base destructor runs.
    for (auto& [number, layer] : layers) layer->release();
    layers.clear();
    textureAnimation->release();
    morphStates.clear();
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// Runs one reader entry; a reader that stops on broken data throws, and what
// it had added to the model stays.
template <class Entry>
int runLoader(CMdlLoader* loader, const std::string& fileName, Entry entry)
{
    // Takes over the loader: it is released here on success, on a negative result and after an
    // exception. A null loader counts as a failed load.
    if (!loader) return -1;
    loader->setFileName(fileName);
    int result = -1;
    try {
        // Readers may return counts or other non-negative values; callers see just 0 or -1.
        result = entry(*loader) < 0 ? -1 : 0;
    } catch (...) {
        // Catching everything keeps control here, so that the release below still runs and no
        // exception reaches the caller.
        result = -1;
    }
    loader->release();
    return result;
}

}  // namespace

int CModel::load(const std::string& path)
{
    // Set before the reader runs, so the model takes the new name even when the load fails. The
    // reader gets this bare name as its file name, whereas loadMotion() and loadMorph() pass the
    // full path.
    modelName = getFileBaseName(path, false);
    return runLoader(createLoader(path), modelName, [](CMdlLoader& loader) { return loader.load(); });
}

int CModel::loadMotion(const std::string& path)
{
    // Checked before a loader is created, so asking again for a loaded motion costs no file
    // access. Two files in different folders with the same base name share one key, and the second
    // is not read.
    if (findMotion(getFileBaseName(path, true))) return 0;
    return runLoader(createLoader(path), path, [](CMdlLoader& loader) { return loader.loadAnimation(); });
}

int CModel::loadMaterial(const std::string& sourceName, const std::string& meshName,
                         const std::string& materialName, const std::string& path)
{
    CFile file(path);
    if (!file.isOpened()) return -1;
    const uint32_t size = file.getSize();
    std::vector<uint8_t> bytes;
    if (size > 0) {
        // A short read counts as failure, so loadMaterialData() gets either the whole file or
        // nothing. An empty file skips this check and is passed on as an empty vector.
        if (file.load() != size || !file.getLoadData()) return -1;
        bytes.assign(file.getLoadData(), file.getLoadData() + size);
    }
    return loadMaterialData(sourceName, meshName, materialName, bytes);
}

// ---------------------------------------------------------------------------
// Per-frame update and time scale

float CModel::motionStep() const
{
    const float step = TweenFrameTime::frameStep() * kMsPerFrame * m_timeScale;
    const float elapsed = std::max(TweenFrameTime::elapsedMs(), 0.0f);
    // Never backwards and never faster than real time; a NaN scale stops.
    if (!(step > 0.0f)) return 0.0f;
    // Example with frameStep() 1 and 20 ms elapsed: scale 0.5 gives 8.33 ms, scale 1 gives 16.67
    // ms, and scale 2 would give 33.33 ms but is held to 20 ms.
    return std::min(step, elapsed);
}

int CModel::update()
{
    // Stopping all motion holds back just the layers; morph weights and the base update go on. The
    // map runs in ascending layer number, which is what lets a higher layer write over the pose of
    // a lower one. The base update comes last, after the layers have written their local matrices.
    const float step = motionStep();
    if (!stopAllMotion)
        for (auto& [number, layer] : layers) layer->update(step);
    updateMorphStates();
    CModelBase::update();
    return 0;
}

void CModel::setTimeScale(float scale)
{
    CModelBase::setTimeScale(scale);
    setMorphTimeScale(scale);
}

// ---------------------------------------------------------------------------
// Motions

CModelMotionManager* CModel::findLayer(uint32_t layer) const
{
    // Looks up without creating. Even layer 0 can be missing, because clearLayers() drops it too,
    // so callers must check for null.
    const auto it = layers.find(layer);
    return it == layers.end() ? nullptr : it->second;
}

CModelMotionManager& CModel::layerOf(uint32_t layer)
{
    // operator[] inserts a null pointer for a new number, and the reference lets the new manager
    // be stored in that same slot.
    CModelMotionManager*& slot = layers[layer];
    if (!slot) slot = new CModelMotionManager(this);
    return *slot;
}

void CModel::clearLayers()
{
    // Layer 0 goes as well and comes back when layerOf(0) is next called. The map must be cleared
    // after the releases, as its pointers no longer hold a reference.
    for (auto& [number, layer] : layers) {
        layer->stop();
        layer->release();
    }
    layers.clear();
}

int CModel::setMotionSpeed(const std::string& name, float speed)
{
    if (CModelAnimation* motion = findMotion(name)) {
        motion->speed = speed;
        // Length follows speed in frames per second: 60 frames at speed 30 last 2000 ms. Both
        // fields must change together, as getMotionMaxFrameTime() reads the stored length.
        // originalSpeed is left as it was.
        motion->lengthMs = static_cast<float>(motion->frameCount) / speed * 1000.0f;
    }
    return 0;
}

int CModel::setMotionLoop(const std::string& name, int loop)
{
    if (CModelAnimation* motion = findMotion(name)) motion->loop = loop;
    return 0;
}

float CModel::getMotionMaxFrameTime(const std::string& name)
{
    const CModelAnimation* motion = findMotion(name);
    return motion ? motion->lengthMs : 0.0f;
}

float CModel::getOriginalMotionSpeed(const std::string& name)
{
    const CModelAnimation* motion = findMotion(name);
    return motion ? motion->originalSpeed : 0.0f;
}

int CModel::setMotion(const std::string& name)
{
    // The layers are dropped before the name is looked up, so an unknown name leaves the model
    // with no layers at all.
    clearLayers();
    return setLayerMotion(0, name);
}

int CModel::addMotion(const std::string& name, int holdTime)
{
    return addLayerMotion(0, name, holdTime);
}

int CModel::setStopAllMotion(int flag)
{
    stopAllMotion = flag;
    return 0;
}

int CModel::getStopAllMotion()
{
    return stopAllMotion;
}

// Starts a motion on one layer. Layer 0 is the base: setting it stops all layers and removes the
// others, while setting a higher layer leaves the rest in place. An unknown name changes nothing
// and still returns 0.
int CModel::setLayerMotion(uint32_t layer, const std::string& name)
{
    CModelAnimation* motion = findMotion(name);
    if (!motion) return 0;
    if (layer == 0) {
        for (auto it = layers.begin(); it != layers.end();) {
            it->second->stop();
            // Layer 0 keeps its manager and is only stopped, since it is about to be reused. For
            // the others, erase() returns the next iterator, so the loop must not step on by
            // itself.
            if (it->first == 0) {
                ++it;
                continue;
            }
            it->second->release();
            it = layers.erase(it);
        }
    }
    CModelMotionManager& manager = layerOf(layer);
    float weight = 1.0f;
    const CModelMotionManager* base = findLayer(0);
    if (base && base->getRemainCount() != 0) {
        // Layer 0 is still working through a queue: bring the pose up to
        // date at once instead of blending from a stale one.
        beginMotionBlend(0.0f);
        // Runs a full model update, morph weights included, in addition to the regular one of this
        // frame. It must come before the new motion is set, so that the queued motion's pose is
        // the one brought up to date.
        update();
        resetPhysics(0);
        weight = 0.0f;
    }
    manager.stop();
    manager.setMotion(motion);
    manager.timer = 0.0f;
    // Begun after the new motion is in place: weight 1 in the ordinary case, 0 when the pose was
    // just refreshed above.
    beginMotionBlend(weight);
    return 0;
}

int CModel::addLayerMotion(uint32_t layer, const std::string& name, int holdTime)
{
    // The loop marker is queued as a null motion with its hold time. Any other unknown name
    // returns before layerOf(), so a bad name does not create an empty layer.
    const bool loopMarker = name == kLoopMarker;
    CModelAnimation* motion = loopMarker ? nullptr : findMotion(name);
    if (!motion && !loopMarker) return 0;
    layerOf(layer).getQueue().push(motion, holdTime);
    return 0;
}

int CModel::changeLayerActiveMotionFrameTime(uint32_t layer, float time, int)
{
    const CModelMotionManager* manager = findLayer(layer);
    CModelAnimation* motion = manager ? manager->getCurrent() : nullptr;
    if (!motion) return -1;
    motion->time = time;
    // A step of 0 applies the pose at the time just set without moving past it.
    motion->update(0.0f);
    beginMotionBlend(0.0f);
    return 0;
}

int CModel::setLayerActiveMotionIndex(uint32_t layer, uint32_t index)
{
    if (CModelMotionManager* manager = findLayer(layer)) manager->selectMotion(index);
    return 0;
}

int CModel::getLayerActiveMotionIndex(uint32_t layer)
{
    const CModelMotionManager* manager = findLayer(layer);
    return manager ? static_cast<int>(manager->getQueue().index) : 0;
}

float CModel::getLayerActiveMotionTimer(uint32_t layer)
{
    const CModelMotionManager* manager = findLayer(layer);
    return manager ? manager->timer : 0.0f;
}

int CModel::setLayerActiveMotionTimer(uint32_t layer, float time)
{
    if (CModelMotionManager* manager = findLayer(layer)) manager->timer = time;
    return 0;
}

int CModel::switchMotion(int resetPhysicsToo)
{
    // The blend weight is set first so that the updates below run with it; their step of 0 keeps
    // the motions' times still.
    beginMotionBlend(0.0f);
    for (auto& [number, layer] : layers) layer->update(0.0f);
    if (resetPhysicsToo) resetPhysics(0);
    return 0;
}

int CModel::getMotionNameFromPath(const std::string& path, std::string& name)
{
    std::string bounded = path.substr(0, kMaxPathLength);
    // Cuts at the first ".anm" anywhere in the path, then takes what follows the last '/'.
    // "motion/walk.fast.anm" gives "walk.fast", where getFileBaseName() with cut would give
    // "walk".
    bounded = bounded.substr(0, bounded.find(".anm"));
    const size_t slash = bounded.rfind('/');
    name = slash == std::string::npos ? bounded : bounded.substr(slash + 1);
    return 0;
}

namespace {

// A layer with nothing playing counts as over, so waiting on an idle layer ends at once.
bool isLayerOver(const CModelMotionManager& layer)
{
    const CModelAnimation* motion = layer.getCurrent();
    return !motion || motion->finished;
}

}  // namespace

int CModel::isMotionOver(uint32_t layer)
{
    // Layer 0 stands for the whole model here: it is over when all layers are. With no layers,
    // all_of() is true and the result is 1; a missing higher layer is over too.
    if (layer == 0)
        return std::all_of(layers.begin(), layers.end(),
                           [](const auto& entry) { return isLayerOver(*entry.second); })
                   ? 1
                   : 0;
    const CModelMotionManager* manager = findLayer(layer);
    return !manager || isLayerOver(*manager) ? 1 : 0;
}

int CModel::isRemainMotion(uint32_t layer)
{
    // Layer 0 again asks about all layers, this time whether at least one has a motion pending;
    // with no layers the answer is 0.
    if (layer == 0)
        return std::any_of(layers.begin(), layers.end(),
                           [](const auto& entry) { return entry.second->hasPendingMotion() == 1; })
                   ? 1
                   : 0;
    const CModelMotionManager* manager = findLayer(layer);
    return manager ? manager->hasPendingMotion() : 0;
}

float CModel::getLayerActiveMotionFrameTime(uint32_t layer)
{
    const CModelMotionManager* manager = findLayer(layer);
    const CModelAnimation* motion = manager ? manager->getCurrent() : nullptr;
    return motion ? motion->time : 0.0f;
}

float CModel::getLayerActiveMotionMaxFrameTime(uint32_t layer)
{
    const CModelMotionManager* manager = findLayer(layer);
    const CModelAnimation* motion = manager ? manager->getCurrent() : nullptr;
    return motion ? motion->lengthMs : 0.0f;
}

int CModel::resetPose()
{
    // The layers must go first, or the next update would write their pose over the bind pose.
    clearLayers();
    for (CModelFrame* frame : frames) frame->setLocalMatrix(frame->bindMatrix);
    return 0;
}

// ---------------------------------------------------------------------------
// Morphs and texture animation

int CModel::loadMorph(const std::string& meshName, const std::string& path)
{
    // The mesh has to be loaded already, since the morph is attached to it by name.
    if (!findMesh(meshName)) return -1;
    return runLoader(createLoader(path), path,
                     [&meshName](CMdlLoader& loader) { return loader.loadMorphTarget(meshName); });
}

int CModel::loadMorphList(const std::string& path)
{
    CCSVLoader list;
    if (list.load(path) != 0) return -1;
    for (const std::vector<std::string>& row : list.rows) {
        // Each row is a mesh name and a morph file path. The first bad row or failed morph ends
        // the list with -1, and morphs loaded from earlier rows stay. An empty list succeeds.
        if (row.size() != 2) return -1;
        if (loadMorph(row[0], row[1]) < 0) return -1;
    }
    return 0;
}

SMorphState* CModel::findMorphState(const std::string& meshName)
{
    const auto it = morphStates.find(meshName);
    return it == morphStates.end() ? nullptr : &it->second;
}

int CModel::setMorph(const std::string& meshName, const std::string& sourceMorph,
                     const std::string& targetMorph)
{
    SModelMesh* mesh = findMesh(meshName);
    if (!mesh || !mesh->morphConstants) return -1;
    // An existing state is kept along with its running weight; just a newly made one is started at
    // 0 below.
    auto [it, created] = morphStates.try_emplace(meshName);
    SMorphState& state = it->second;
    if (created) {
        // A new weight runs at rate 1.0; only a later setTimeScale changes it.
        state.weight.start(0.0f, 0.0f, 0u, 0);
        state.weight.m_rate = 1.0f;
        state.changed = 1;
    }
    // Without a source the morph goes on from what was shown last.
    if (!sourceMorph.empty())
        state.sourceMorph = sourceMorph;
    else
        state.sourceMorph = state.targetMorph.empty() ? targetMorph : state.targetMorph;
    state.targetMorph = targetMorph;
    const auto source = mesh->morphs.find(state.sourceMorph);
    const auto target = mesh->morphs.find(state.targetMorph);
    if (source == mesh->morphs.end() || target == mesh->morphs.end()) return -1;
    if (mesh->vertexBuffer) {
        constexpr int kStride = static_cast<int>(sizeof(SMorphVertex));
        mesh->vertexBuffer->SetMorphSource(source->second.data(), static_cast<int>(source->second.size()),
                                           kStride);
        mesh->vertexBuffer->SetMorphTarget(target->second.data(), static_cast<int>(target->second.size()),
                                           kStride);
    }
    return 0;
}

int CModel::setMorphWeight(const std::string& meshName, float weight, unsigned timeMs, int easing)
{
    SModelMesh* mesh = findMesh(meshName);
    SMorphState* state = findMorphState(meshName);
    if (!mesh || !mesh->morphConstants || !state) return 0;
    // Starts from the present value, so redirecting a tween halfway does not make the shape jump.
    // The constants are written at once instead of waiting for the next update().
    state->weight.start(state->weight.m_value, weight, timeMs, easing);
    state->changed = 1;
    state->writeConstants(*mesh);
    return 0;
}

float* CModel::getMorphWeight(const std::string& meshName)
{
    SMorphState* state = findMorphState(meshName);
    // Points into the map's own entry. Entries of a std::map do not move when others are added, so
    // the pointer holds for as long as this mesh's state exists.
    return state ? &state->weight.m_scaledValue : nullptr;
}

float CModel::getMorphTimer(const std::string& meshName)
{
    const SMorphState* state = findMorphState(meshName);
    return state ? state->weight.m_timer : 0.0f;
}

void CModel::setMorphTimer(const std::string& meshName, float timeMs)
{
    SMorphState* state = findMorphState(meshName);
    if (!state) return;
    state->weight.setTimer(timeMs);
    // Makes the next updateMorphStates() write the constants even if the tween itself reports no
    // movement.
    state->changed = 1;
}

int CModel::setAnimationColorUV(const std::string& meshName, const std::string& materialName,
                                const Vurne::Vector2D& speed)
{
    // The last argument picks the texture coordinate set: 0 for colour, 1 for bump and 2 for
    // extra, as the two methods below show.
    textureAnimation->setAnimation(meshName, materialName, speed, 0);
    return 0;
}

int CModel::setAnimationBumpUV(const std::string& meshName, const std::string& materialName,
                               const Vurne::Vector2D& speed)
{
    textureAnimation->setAnimation(meshName, materialName, speed, 1);
    return 0;
}

int CModel::setAnimationExtraUV(const std::string& meshName, const std::string& materialName,
                                const Vurne::Vector2D& speed)
{
    textureAnimation->setAnimation(meshName, materialName, speed, 2);
    return 0;
}

void CModel::updateMorphStates()
{
    for (auto& [meshName, state] : morphStates) {
        SModelMesh* mesh = findMesh(meshName);
        // A state whose mesh or morph constants are missing is skipped whole, so its weight does
        // not advance either.
        if (!mesh || !mesh->morphConstants) continue;
        const int moved = state.weight.update();
        if (moved || state.changed) state.writeConstants(*mesh);
    }
}

void CModel::setMorphTimeScale(float scale)
{
    // Reaches only the states that exist now; one made later by setMorph() starts at rate 1.
    for (auto& [meshName, state] : morphStates) state.weight.m_rate = scale;
    textureAnimation->setTimeScale(scale);
}

// ---------------------------------------------------------------------------
// Materials

SModelSubset* CModel::findMaterialSubset(const std::string& sourceName, const std::string& meshName,
                                         const std::string& materialName)
{
    // An empty source name here means any source, which suits the visibility and render state
    // setters. The texture, sampler and reset calls use findSourceSubset() directly and so match
    // on all three names.
    return sourceName.empty() ? findSubset(meshName, materialName)
                              : findSourceSubset(sourceName, meshName, materialName);
}

int CModel::setMaterialVisible(const std::string& sourceName, const std::string& meshName,
                               const std::string& materialName, int visible)
{
    SModelSubset* subset = findMaterialSubset(sourceName, meshName, materialName);
    if (!subset) return -1;
    subset->visible = visible;
    return 0;
}

int CModel::getMaterialVisible(const std::string& sourceName, const std::string& meshName,
                               const std::string& materialName)
{
    // Looked up by all three names, so an empty source name finds only
    // meshes read without one.
    const SModelSubset* subset = findSourceSubset(sourceName, meshName, materialName);
    // 0 means either hidden or not found.
    return subset ? subset->visible : 0;
}

int CModel::setMaterialRenderState(const std::string& sourceName, const std::string& meshName,
                                   const std::string& materialName, int blendMode, int lighting, int cullMode,
                                   int shadowAttribute)
{
    return setSubsetRenderState(findMaterialSubset(sourceName, meshName, materialName), blendMode, lighting,
                                cullMode, shadowAttribute);
}

int CModel::setMaterialTexture(const std::string& sourceName, const std::string& meshName,
                               const std::string& materialName, int place, const std::string& path)
{
    Vurne::IRenderDevice* device = CScene::renderDevice();
    Vurne::ITexture* texture = device ? device->LoadTexture(path.c_str(), 0, nullptr) : nullptr;
    if (!texture) return -1;
    const int result = setSubsetTexture(findSourceSubset(sourceName, meshName, materialName), place, texture);
    // Gives back the reference taken by LoadTexture(), whether or not the texture was set, so the
    // subset has to hold one of its own.
    texture->Release();
    return result;
}

int CModel::setMaterialSampler(const std::string& sourceName, const std::string& meshName,
                               const std::string& materialName, int place, int filter, int addressMode)
{
    return setSubsetSampler(findSourceSubset(sourceName, meshName, materialName), place, filter, addressMode);
}

int CModel::resetMaterial(const std::string& sourceName, const std::string& meshName,
                          const std::string& materialName)
{
    return resetSubsetMaterial(findSourceSubset(sourceName, meshName, materialName));
}

// ---------------------------------------------------------------------------
// Culling and scene submission

int CModel::cull(CScene* scene)
{
    return scene ? cullModel(*this, *scene) : 0;
}

int CModel::submitToScene(CScene* scene)
{
    return scene ? submitModel(*this, *scene) : 0;
}

}  // namespace Vaskel
