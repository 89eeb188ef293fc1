/*
 * Keeps a 3D model's transform, frames, meshes and motions together and turns the tweens into
 * matrices once per frame. update() advances the animated values and raises m_dirty when the
 * transform changed; updateWorldMatrix() reads them afterwards and rebuilds the local matrix only
 * while that flag is up. Frames and motions are shared by reference count, so each stored pointer
 * has one addRef() and one later release(). Meshes live by value in a vector, so a mesh or subset
 * pointer from the find methods holds only until that list changes.
 */
#include "Model/CModelBase.h"

#include <algorithm>

#include "App/CApp.h"
#include "Model/CMdlLoaderBin.h"
#include "Model/CMdlLoaderText.h"
#include "Model/CModelAnimation.h"
#include "Model/CModelFrame.h"
#include "Tween/CEffectRandomShake.h"
#include "Tween/CEffectShake.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"

namespace Vaskel {

namespace {

constexpr unsigned kPoseBlendMs = 300;

}  // namespace

CModelBase::CModelBase(const std::string& name) : CRenderingTaskObject(name)
{
    // Every tween rests on its value: started over no time, so inactive.
    scaleTween.start({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0, 0);
    rotationTween.start({}, {}, 0, 0);
    positionTween.start({}, {}, 0, 0);
    poseBlend.start(0.0f, 0.0f, 0, 0);
}

CModelBase::~CModelBase()
{
    // Left to the member destructors, the meshes would go only after the frames below had been
    // released.
    meshes.clear();
    if (m_shake) m_shake->release();
    for (CModelFrame* frame : frames) frame->release();
    // One release per map entry: a motion registered under two names holds two references and
    // gives both back here.
    for (auto& [name, motion] : motions) motion->release();
}

void CModelBase::updateLocalMatrix()
{
    if (!m_dirty) return;
    Vurne::Vector3D p = positionTween.m_scaledValue;
    // The offset goes into the copy p, not into the tween, so a shake never shifts the resting
    // position.
    if (m_shake && m_shake->isActive()) p += *m_shake->getOffset();
    const Vurne::Vector3D& r = rotationTween.m_scaledValue;
    // With the factors applied left to right, scale comes before translation: scale 2 and position
    // x = 5 take a point at x = 1 to 7, not 12.
    localMatrix = Vurne::Matrix4x4::Scaling(scaleTween.m_scaledValue) * Vurne::Matrix4x4::RotationZ(r.z) *
                  Vurne::Matrix4x4::RotationX(r.x) * Vurne::Matrix4x4::RotationY(r.y) *
                  Vurne::Matrix4x4::Translation(p);
    m_dirty = 0;
}

int CModelBase::updateWorldMatrix()
{
    updateLocalMatrix();
    // Computed on each call even when the local matrix is unchanged, because the parent may have
    // moved.
    worldMatrix = localMatrix * getParentWorldMatrix();
    const float w = poseBlend.m_scaledValue;
    for (CModelFrame* frame : frames) frame->updateMatrices(w);
    updateChildren();
    return 0;
}

Vurne::Vector3D CModelBase::getScale()
{
    CFrame* parent = getParent();
    return parent ? parent->getScale() : Vurne::Vector3D{1.0f, 1.0f, 1.0f};
}

// Both values are written because they have different readers: updateLocalMatrix() uses
// m_scaledValue, while move() starts from m_value. A path value of 3 with a tween scale of 2 gives
// 3 and 6.
void CModelBase::followPath()
{
    positionTween.m_value = path.m_value;
    positionTween.m_scaledValue = path.m_value * positionTween.m_scale;
}

int CModelBase::update()
{
    // Left out of changed: the weight is no part of the local matrix, and updateWorldMatrix()
    // reads it on each call.
    poseBlend.update();
    // Each tween gets its own statement, as calling them inside the || chain would stop at the
    // first that moved and leave the others behind.
    const int scaled = scaleTween.update();
    const int rotated = rotationTween.update();
    const int moved = positionTween.update();
    int changed = scaled || rotated || moved;
    // Runs after the position tween, so a moving path overrides what the tween has just written.
    if (path.update()) {
        followPath();
        changed = 1;
    }
    // changed is set even in the step that ends the shake, so the matrix is rebuilt once more
    // without the offset.
    if (m_shake && m_shake->isActive()) {
        m_shake->update();
        changed = 1;
    }
    if (changed) m_dirty = 1;
    return 0;
}

void CModelBase::setTimeScale(float scale)
{
    // Remembered so that replaceShake() can give a later shake the same rate.
    m_timeScale = scale;
    scaleTween.m_rate = scale;
    rotationTween.m_rate = scale;
    positionTween.m_rate = scale;
    if (m_shake) m_shake->setRate(scale);
    path.m_progress.m_rate = scale;
}

// The path has to go, or update() would overwrite the tween with path points. The move starts from
// the current unscaled value, so one issued during another move continues from where the model is.
// The flag is raised here because a move over no time is inactive from the start.
void CModelBase::move(float x, float y, float z, unsigned timeMs, int easing)
{
    m_dirty = 1;
    path.reset();
    positionTween.start(positionTween.m_value, {x, y, z}, timeMs, easing);
}

// Takes over the creator's reference to the new shake, which must not be null because it is
// started right away.
void CModelBase::replaceShake(CEffectShake* shake, const Vurne::Vector3D& from, const Vurne::Vector3D& to,
                              unsigned periodMs, int mode, unsigned durationMs, int easing, int swingEasing)
{
    if (m_shake) m_shake->release();
    m_shake = shake;
    m_shake->start(from, to, periodMs, mode, durationMs, easing, swingEasing);
    m_shake->setRate(m_timeScale);
}

void CModelBase::shake(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
                       unsigned durationMs, int easing, int swingEasing)
{
    replaceShake(new CEffectShake(), from, to, periodMs, mode, durationMs, easing, swingEasing);
}

void CModelBase::randomShake(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs,
                             int mode, unsigned durationMs, int easing, int swingEasing)
{
    replaceShake(new CEffectRandomShake(), from, to, periodMs, mode, durationMs, easing, swingEasing);
}

void CModelBase::resetSpline()
{
    path.reset();
}

// followPath() comes last, so the path's current point stands whatever finish() left in the tween.
void CModelBase::beginSpline(unsigned durationMs, int easing)
{
    path.begin(durationMs, easing);
    positionTween.finish();
    followPath();
    m_dirty = 1;
}

// With a duration of 1000, a time of 1500 seeks to 1000 and -20 seeks to 0.
void CModelBase::setSplineTimer(float timeMs)
{
    if (path.m_segments.empty()) return;
    const float duration = path.m_progress.m_duration;
    // A NaN time from a script seeks to the start.
    path.setTimer(timeMs > 0.0f ? std::min(timeMs, duration) : 0.0f);
    followPath();
    m_dirty = 1;
}

// Call this before the next motion writes its pose, since the local matrices copied here are the
// poses to blend from. From w = 1 the weight is 0.5 after 150 ms.
void CModelBase::beginMotionBlend(float w)
{
    poseBlend.m_start = w;
    poseBlend.m_value = w;
    poseBlend.m_end = 0.0f;
    // Set by hand because updateWorldMatrix() may read it before the next poseBlend.update().
    poseBlend.m_scaledValue = w * poseBlend.m_scale;
    poseBlend.m_duration = static_cast<float>(kPoseBlendMs);
    poseBlend.m_timer = 0.0f;
    poseBlend.m_clock = 0;
    poseBlend.m_easing = 0;
    // With w = 0 the flag keeps its state, which does not matter to the weight: it runs from 0 to
    // 0.
    if (w != 0.0f) poseBlend.m_active = 1;
    for (CModelFrame* frame : frames) frame->blendSourceMatrix = frame->getLocalMatrix();
}

void CModelBase::addFrame(CModelFrame* frame)
{
    if (!frame) return;
    // One reference per list entry, given back by the destructor.
    frame->addRef();
    frames.push_back(frame);
}

CModelFrame* CModelBase::findFrame(const std::string& name) const
{
    for (CModelFrame* frame : frames)
        if (frame->getName() == name) return frame;
    return nullptr;
}

int CModelBase::countMeshes(const std::string& sourceName) const
{
    return static_cast<int>(std::count_if(
        meshes.begin(), meshes.end(), [&](const SModelMesh& mesh) { return mesh.sourceName == sourceName; }));
}

// Later meshes move up to close the gaps, so mesh and subset pointers fetched earlier must be
// looked up again.
void CModelBase::eraseMeshes(const std::string& sourceName)
{
    std::erase_if(meshes, [&](const SModelMesh& mesh) { return mesh.sourceName == sourceName; });
}

// Searches across all sources in load order; when two sources share a mesh name, findSourceMesh()
// tells them apart.
SModelMesh* CModelBase::findMesh(const std::string& meshName)
{
    for (SModelMesh& mesh : meshes)
        if (mesh.name == meshName) return &mesh;
    return nullptr;
}

SModelMesh* CModelBase::findSourceMesh(const std::string& sourceName, const std::string& meshName)
{
    for (SModelMesh& mesh : meshes)
        if (mesh.sourceName == sourceName && mesh.name == meshName) return &mesh;
    return nullptr;
}

// index counts places in the list, not matches. With sources a, a, b, a, index 2 of a lands on b
// and gives null, while index 3 gives the last mesh.
SModelMesh* CModelBase::getMeshOfSource(const std::string& sourceName, int index)
{
    // Cast to size_t, -1 would wrap in the addition below and land one place before the first
    // match.
    if (index < 0) return nullptr;
    const auto first = std::find_if(meshes.begin(), meshes.end(),
                                    [&](const SModelMesh& mesh) { return mesh.sourceName == sourceName; });
    if (first == meshes.end()) return nullptr;
    const auto at = static_cast<size_t>(first - meshes.begin()) + static_cast<size_t>(index);
    if (at >= meshes.size() || meshes[at].sourceName != sourceName) return nullptr;
    return &meshes[at];
}

namespace {

// Accepts a null mesh so that the callers can pass on a failed mesh search unchecked.
SModelSubset* subsetNamed(SModelMesh* mesh, const std::string& materialName)
{
    if (!mesh) return nullptr;
    for (SModelSubset& subset : mesh->subsets)
        if (subset.materialName == materialName) return &subset;
    return nullptr;
}

}  // namespace

SModelSubset* CModelBase::findSubset(const std::string& meshName, const std::string& materialName)
{
    return subsetNamed(findMesh(meshName), materialName);
}

SModelSubset* CModelBase::findSourceSubset(const std::string& sourceName, const std::string& meshName,
                                           const std::string& materialName)
{
    return subsetNamed(findSourceMesh(sourceName, meshName), materialName);
}

int CModelBase::eraseMorph(const std::string& meshName, const std::string& morphName)
{
    SModelMesh* mesh = findMesh(meshName);
    if (!mesh || mesh->morphs.erase(morphName) == 0) return -1;
    return 0;
}

// A mesh that has no morphs still gives 0; only a missing mesh gives -1.
int CModelBase::clearMorph(const std::string& meshName)
{
    SModelMesh* mesh = findMesh(meshName);
    if (!mesh) return -1;
    mesh->morphs.clear();
    return 0;
}

namespace {

// A motion can only be played when it has one key per frame and track and
// every track's keys lie within a motion frame.
bool hasWholeKeys(const CModelAnimation& motion)
{
    // The product needs 64 bits: 65536 frames of 65536 tracks would wrap to 0 in 32 bits and match
    // an empty key list.
    if (motion.keys.size() != static_cast<uint64_t>(motion.frameCount) * motion.trackCount) return false;
    // With 3 tracks, a keyIndex of 3 at motion frame 0 would read the first key of motion frame 1.
    return std::all_of(motion.tracks.begin(), motion.tracks.end(),
                       [&](const SAnimationTrack& track) { return track.keyIndex < motion.trackCount; });
}

}  // namespace

int CModelBase::registerMotion(const std::string& name, CModelAnimation* motion)
{
    // A refused motion also returns 0 and leaves the name's present entry alone; findMotion()
    // shows what is stored.
    if (!motion || !hasWholeKeys(*motion)) return 0;
    // A new name gets a null slot here. The null check above ensures it is filled below, as the
    // destructor calls release() on each entry.
    CModelAnimation*& slot = motions[name];
    if (slot == motion) return 0;
    motion->addRef();
    if (slot) slot->release();
    slot = motion;
    return 0;
}

int CModelBase::eraseMotion(const std::string& name)
{
    const auto it = motions.find(name);
    if (it == motions.end()) return 0;
    it->second->release();
    motions.erase(it);
    return 0;
}

CModelAnimation* CModelBase::findMotion(const std::string& name) const
{
    const auto it = motions.find(name);
    return it == motions.end() ? nullptr : it->second;
}

CMdlLoader* CModelBase::createLoader(const std::string& path)
{
    CApp* app = CApp::instance;
    Vurne::IFileSystem* fileSystem = app ? app->fileSystem : nullptr;
    if (!fileSystem) return nullptr;
    Vurne::IFile* file = fileSystem->Open(path.c_str(), 0, 0, 0);
    if (!file) return nullptr;
    CMdlLoader* loader = file->IsOpened() ? createLoader(file) : nullptr;
    // Gives back the reference from Open() whether or not a loader was made.
    file->Release();
    return loader;
}

CMdlLoader* CModelBase::createLoader(Vurne::IFile* file)
{
    if (!file || !file->IsOpened()) return nullptr;
    char head[3] = {};
    // A failed seek or a file shorter than three bytes counts as text.
    const bool binary = file->SeekStart(0) >= 0 && file->Read(head, 3) == 3 && head[0] == 'B' &&
                        head[1] == 'I' && head[2] == 'N';
    if (binary) return new CMdlLoaderBin(file, this);
    return new CMdlLoaderText(file, this);
}

}  // namespace Vaskel
