#pragma once
// SQModel: the script class "SQModel". A script object owns at most one
// engine model (a CModel), which loadModel creates; from then on the engine
// model, not the script object, hangs in the task's frame tree, and the
// object forwards its per-frame operations to it. Scripts address meshes by
// source name (the loaded file's name) and mesh name, and materials by
// those two and a material name; an empty source name matches any.
#include <string>

#include "Script/SQRenderingObject.h"
#include "Script/SquirrelObject.h"
#include "squirrel.h"

namespace Vaskel {
class CModel;
struct SModelMesh;
}  // namespace Vaskel

namespace Vaskel::Squirrel {

struct SVectorArgument;

class SQModel : public SQRenderingObject {
public:
    explicit SQModel(const std::string& name) : SQRenderingObject(name) {}
    // The copy a script's clone makes: a new object of the original's task
    // and name that shares its engine model (one more reference) and takes
    // its erase flag. Only one of the objects sharing a model steps it.
    SQModel(const SQModel& original);
    SQModel& operator=(const SQModel&) = delete;
    ~SQModel() override;

    CTaskObject* getEngineObject() override;
    int update() override;
    bool is3DObject() override;
    int cull(CScene* scene) override;
    int submitToScene(CScene* scene) override;
    int prepareRender() override;
    // The model record: its end position, a check word, then the engine
    // model's own state. Written also without an engine model (then 0).
    int serialize(const char* fileObjectName) override;
    int deserialize(const char* fileObjectName) override;

    int loadModel(const char* path);
    int loadEmotion(const char* path);
    int loadMesh(const char* path);
    // Hangs the engine model under the engine object of the task's object of
    // that name; under the model's task when there is none, the name is
    // empty, or the link would close a loop in the frame tree.
    void link(const char* name);
    int getMeshNum(const char* sourceName);
    const char* getMeshName(const char* sourceName, int index);
    const char* getModelName(const char* meshName);
    int getMeshVisible(const char* sourceName, const char* meshName);
    int getMaterialNum(const char* sourceName, const char* meshName);
    const char* getMaterialName(const char* sourceName, const char* meshName, int index);
    // Removes the first mesh of that name.
    void eraseMesh(const char* meshName);
    // Meshes keep their own visibility and drawing order: these do nothing.
    void setMeshVisible(const char*, const char*, int) {}
    void setMeshDrawToEnd(const char*, const char*) {}

    // Materials, addressed by source, mesh and material name. The setters
    // give the engine model's result, or -1 without an engine model.
    int setMaterialVisible(const char* sourceName, const char* meshName, const char* materialName,
                           int visible);
    int getMaterialVisible(const char* sourceName, const char* meshName, const char* materialName);
    int setMaterialTexture(const char* sourceName, const char* meshName, const char* materialName, int slot,
                           const char* path);
    int setMaterialSampler(const char* sourceName, const char* meshName, const char* materialName, int slot,
                           int filter, int addressMode);
    // Applies a material table (SQModelMaterialTable.h): 0, or -1 when the
    // argument is not a table.
    int setMaterialTable(const char* sourceName, const char* meshName, const char* materialName,
                         SquirrelObject table);
    int loadMaterial(const char* sourceName, const char* meshName, const char* materialName,
                     const char* path);
    int setMaterialDiffuseColor(const char* sourceName, const char* meshName, const char* materialName,
                                float r, float g, float b, int timeMs);
    void clearMaterial();
    void remake();

    // Motions: forwarded to the engine model; without one nothing happens
    // and queries give 0.
    int loadMotion(const char* path);
    void eraseMotion(const char* name);
    void setMotion(const char* name);
    void addMotion(const char* name, int holdTime);
    void setLayerMotion(int layer, const char* name);
    void addLayerMotion(int layer, const char* name, int holdTime);
    void setMotionSpeed(const char* name, int speed);
    void setMotionLoop(const char* name, int loop);
    void setStopAllMotion(int flag);
    void switchMotion();
    void resetPose();
    void waitMotion() {}
    int changeLayerActiveMotionFrameTime(int layer, float time, int flag);
    void setLayerActiveMotionIndex(int layer, int index);
    void setLayerActiveMotionTimer(int layer, float time);
    float getLayerActiveMotionFrameTime(int layer);
    int getLayerActiveMotionIndex(int layer);
    float getLayerActiveMotionTimer(int layer);
    float getMotionMaxFrameTimeByName(const char* name);
    float getOriginalMotionSpeedByName(const char* name);
    int isMotionOver(int layer);
    int isRemainMotion(int layer);

    // Morphs, keyed by mesh name; without an engine model -1, 0.0 or nothing.
    int loadMorph(const char* meshName, const char* path);
    int loadMorphList(const char* path);
    int eraseMorph(const char* meshName, const char* morphName);
    int clearMorph(const char* meshName);
    int setMorph(const char* meshName, const char* sourceMorph, const char* targetMorph);
    void setMorphWeight(const char* meshName, float weight, int timeMs, int easing);
    float getMorphWeight(const char* meshName);
    float getMorphTimer(const char* meshName);
    void setMorphTimer(const char* meshName, float timeMs);
    // Morph listing is not kept by the engine: always 0, "" and {start = "", end = ""}.
    int getMorphNum(const char*) { return 0; }
    const char* getMorphName(const char*, int) { return ""; }
    SquirrelObject getActiveMorphName(const char*);

    // Texture scrolling of a mesh's material, in texture units per second.
    void setAnimationColorUV(const char* meshName, const char* materialName, float u, float v);
    void setAnimationBumpUV(const char* meshName, const char* materialName, float u, float v);
    void setDiffuseColor(float r, float g, float b, int timeMs);

    // Transform tweens. At 0 ms the local matrix is rebuilt at once; scale
    // and rotate then also re-apply every motion layer at its current time.
    void move(float x, float y, float z, int timeMs, int easing);
    void scale(float x, float y, float z, int timeMs, int easing);
    void rotate(float x, float y, float z, int timeMs, int easing);
    // Shakes between the vectors in SQMATH_V3_1_* and SQMATH_V3_2_*.
    void shake(int periodMs, int mode, int durationMs, int easing, int swingEasing);
    void randomShake(int periodMs, int mode, int durationMs, int easing, int swingEasing);
    void resetSpline();
    void setSpline(float x, float y, float z, int timeMs, float param);
    void beginSpline(int durationMs, int easing);
    void setTimeScale(float scale);
    // Current tween values into SQMATH_RET_1..3 (SQMATH_RET_4 = 0); the
    // registers are left alone without an engine model.
    void getMove();
    void getScaleOfModel();  // the script's getScale; getScale is the frame's
    void getRotate();
    int isMoving();
    int isScaling();
    int isRotating();

    // Timers in ms. The tween setters clamp to 0..duration and mark the
    // local matrix for a rebuild.
    float getMoveTimer();
    float getScaleTimer();
    float getRotateTimer();
    float getSplineTimer();
    float getShakeTimer();
    void setMoveTimer(float timeMs);
    void setScaleTimer(float timeMs);
    void setRotateTimer(float timeMs);
    void setSplineTimer(float timeMs);
    void setShakeTimer(float timeMs);

    // Physics settings. An empty group name means no group on import and
    // every physics object of the model on erase.
    int exportPhysicsSetting(const char* frameName, const char* path);
    int importPhysicsSetting(const char* path, const char* groupName, int worldId);
    void erasePhysicsObject(const char* groupName);
    void enablePhysics(int) {}
    void physicsKinematic(int) {}
    void resetPhysics();
    // Collision queries against a model find nothing.
    int checkHitCollisionLine(const char*, float, float, float, float, float, float) { return 0; }
    int checkHitCollisionPoint(const char*, float, float, float) { return 0; }
    const char* checkSortHitCollisionLine(const SVectorArgument&, const SVectorArgument&,
                                          const SVectorArgument&)
    {
        return nullptr;
    }

    CModel* getModel() const { return m_model; }

    // Defines the script class "SQModel" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

protected:
    // Takes over one reference to model as the engine model (for classes
    // whose engine model exists from construction).
    void adoptModel(CModel* model);
    // The model that loadModel loads into: a new one, in place of any
    // earlier model.
    virtual CModel* modelForLoad();
    // Gives back the engine model (null afterwards).
    void releaseModel();
    // Takes this object out of the frame tree: its engine model stands there.
    void detachFromFrameTree();

private:
    // The mesh of a material address: by name alone for an empty source name.
    SModelMesh* meshOf(const char* sourceName, const char* meshName);

    CModel* m_model = nullptr;
};

}  // namespace Vaskel::Squirrel
