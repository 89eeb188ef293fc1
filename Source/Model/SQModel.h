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

private:
    // The mesh of a material address: by name alone for an empty source name.
    SModelMesh* meshOf(const char* sourceName, const char* meshName);

    CModel* m_model = nullptr;
};

}  // namespace Vaskel::Squirrel
