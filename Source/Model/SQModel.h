#pragma once
// SQModel: the script class "SQModel". A script object owns at most one
// engine model (a CModel), which loadModel creates; from then on the engine
// model, not the script object, hangs in the task's frame tree, and the
// object forwards its per-frame operations to it. Scripts address meshes by
// source name (the loaded file's name) and mesh name, and materials by
// those two and a material name; an empty source name matches any.
#include <string>

#include "Script/SQRenderingObject.h"
#include "squirrel.h"

namespace Vaskel {
class CModel;
struct SModelMesh;
}  // namespace Vaskel

namespace Vaskel::Squirrel {

class SQModel : public SQRenderingObject {
public:
    explicit SQModel(const std::string& name) : SQRenderingObject(name) {}
    ~SQModel() override;

    CTaskObject* getEngineObject() override;
    int update() override;
    bool is3DObject() override;
    int cull(CScene* scene) override;
    int submitToScene(CScene* scene) override;
    int prepareRender() override;

    int loadModel(const char* path);
    int loadEmotion(const char* path);
    int loadMesh(const char* path);
    int getMeshNum(const char* sourceName);
    const char* getMeshName(const char* sourceName, int index);
    const char* getModelName(const char* meshName);
    int getMeshVisible(const char* sourceName, const char* meshName);
    int getMaterialNum(const char* sourceName, const char* meshName);
    const char* getMaterialName(const char* sourceName, const char* meshName, int index);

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

    CModel* getModel() const { return m_model; }

    // Defines the script class "SQModel" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

private:
    // The mesh of a material address: by name alone for an empty source name.
    SModelMesh* meshOf(const char* sourceName, const char* meshName);

    CModel* m_model = nullptr;
};

}  // namespace Vaskel::Squirrel
