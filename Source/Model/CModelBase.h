#pragma once
// CModelBase: the base of the engine's 3D models. It holds what the model
// files fill: the frames (bones) as a flat list in creation order (a parent
// always before its children), the meshes in load order, and the motion
// library by name. It owns one reference to each frame and motion and its
// meshes by value. The model classes build on it.
//
// Its transform: scale, rotation (degrees about X, Y, Z) and position tweens,
// a path the position can follow and a shake added to the position. Each
// frame update() advances them (marking the local matrix dirty when they
// moved) and updateWorldMatrix() rebuilds the local matrix, the world matrix
// and every frame's matrices, blending the frames' poses while a pose blend
// runs. The pose blend always runs in real frame time; the time scale slows
// or speeds up the transform, the shake and the path.
#include <map>
#include <string>
#include <vector>

#include "App/CRenderingTaskObject.h"
#include "Model/SModelMesh.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Tween/CTweenValue.h"

namespace Vurne {
class IFile;
}  // namespace Vurne

namespace Vaskel {

class CModelFrame;
class CModelAnimation;
class CMdlLoader;
class CEffectShake;
class CFile;

class CModelBase : public CRenderingTaskObject {
public:
    explicit CModelBase(const std::string& name);
    ~CModelBase() override;

    // The local matrix, the world matrix, then every frame in list order
    // and the model's other transform children; 0.
    int updateWorldMatrix() override;
    Vurne::Vector2D getSize() override { return {}; }
    // The transform parent's scale, (1, 1, 1) without one; the model's own
    // scale tween is not part of it.
    Vurne::Vector3D getScale() override;
    // Advances the pose blend, the transform tweens, the path and the
    // shake; 0.
    int update() override;
    bool is3DObject() override { return true; }
    int prepareRender() override { return 0; }

    // Rebuilds the local matrix (S x Rz x Rx x Ry x T, the shake added to the
    // position) when the transform changed since the last rebuild.
    virtual void updateLocalMatrix();
    // The time scale of the transform tweens, the shake and the path.
    virtual void setTimeScale(float scale);
    // Model saves write and read nothing here; 1.
    virtual int serialize(CFile&) { return 1; }
    virtual int deserialize(CFile&) { return 1; }

    // Moves to (x, y, z) over time ms (0: at once), dropping the path.
    void move(float x, float y, float z, unsigned timeMs, int easing);
    // Replaces the shake with a new one (random: a random shake) started
    // with these arguments at the model's time scale.
    void shake(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
               unsigned durationMs, int easing, int swingEasing);
    void randomShake(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
                     unsigned durationMs, int easing, int swingEasing);
    // Drops the path's keys and stops it.
    void resetSpline();
    // Starts the position along the path's keys over the duration.
    void beginSpline(unsigned durationMs, int easing);
    // Seeks the path (clamped to its duration); nothing before beginSpline.
    void setSplineTimer(float timeMs);
    // Starts a 300 ms linear pose blend from weight w down to 0: every frame
    // shows its current pose turned towards what motions write next.
    void beginMotionBlend(float w);
    // Marks the local matrix for a rebuild.
    void setDirty() { m_dirty = 1; }

    CTweenValue3D scaleTween;
    CTweenValue3D rotationTween;  // degrees about X, Y, Z
    CTweenValue3D positionTween;
    CTweenValue1D poseBlend;  // weight, always at rate 1
    CTimedNouniformSpline<Vurne::Vector3D> path;
    CEffectShake* getShake() const { return m_shake; }
    float getTimeScale() const { return m_timeScale; }

    // Appends a frame; the model keeps one reference.
    void addFrame(CModelFrame* frame);
    // The first frame whose name equals name (letter case counts), or null.
    CModelFrame* findFrame(const std::string& name) const;
    const std::vector<CModelFrame*>& getFrames() const { return frames; }

    std::vector<SModelMesh>& getMeshes() { return meshes; }
    const std::vector<SModelMesh>& getMeshes() const { return meshes; }
    // Number of meshes read under that source name.
    int countMeshes(const std::string& sourceName) const;
    // Removes every mesh of that source; the others keep their order.
    void eraseMeshes(const std::string& sourceName);
    SModelMesh* findMesh(const std::string& meshName);
    SModelMesh* findSourceMesh(const std::string& sourceName, const std::string& meshName);
    // The mesh index places after the first mesh of the source, when it
    // lies inside the list and still belongs to that source; else null.
    SModelMesh* getMeshOfSource(const std::string& sourceName, int index);
    SModelSubset* findSubset(const std::string& meshName, const std::string& materialName);
    SModelSubset* findSourceSubset(const std::string& sourceName, const std::string& meshName,
                                   const std::string& materialName);
    // 0, or -1 when the mesh or the morph is missing.
    int eraseMorph(const std::string& meshName, const std::string& morphName);
    int clearMorph(const std::string& meshName);

    // Stores a motion under the name (the library takes a reference and
    // releases a different motion stored there before); 0.
    virtual int registerMotion(const std::string& name, CModelAnimation* motion);
    // Releases and removes the motion of that name, if any; 0.
    virtual int eraseMotion(const std::string& name);
    CModelAnimation* findMotion(const std::string& name) const;
    const std::map<std::string, CModelAnimation*>& getMotions() const { return motions; }

    // A reader for the model file at path (binary when it starts with "BIN",
    // text otherwise), with one reference for the caller; null when the file
    // cannot be opened.
    CMdlLoader* createLoader(const std::string& path);
    // The same over a file already open (the loader takes its own reference).
    CMdlLoader* createLoader(Vurne::IFile* file);

protected:
    // The new shake takes over from the old one.
    void replaceShake(CEffectShake* shake, const Vurne::Vector3D& from, const Vurne::Vector3D& to,
                      unsigned periodMs, int mode, unsigned durationMs, int easing, int swingEasing);
    // Puts the position on the path's current point.
    void followPath();

    int32_t m_dirty = 1;
    CEffectShake* m_shake = nullptr;
    float m_timeScale = 1.0f;
    std::vector<SModelMesh> meshes;
    std::vector<CModelFrame*> frames;
    std::map<std::string, CModelAnimation*> motions;
};

}  // namespace Vaskel
