#pragma once
// CModel: the model that scripts create and load. It adds to CModelBase the
// model's name (the file name of its last load), loading from a model file
// (what a failed load had already read stays in the model), the motion
// layers and the stop-all-motion flag, and it advances them once per frame
// by its own time step: the frame's time at 60 frames per second times the
// time scale, never more than the frame's real time.
//
// Layers play motions by number, in ascending order, each writing its pose
// into the local matrices of the frames it animates, so a higher layer
// overrides a lower one. Layer 0 exists from construction.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Model/CModelBase.h"
#include "Model/SMorphState.h"
#include "Vurne/ColorF.h"
#include "Vurne/Vector2D.h"

namespace Vaskel {

class CModelMotionManager;
class CModelTextureAnimationManager;
class CScene;

// The file name of a path (after its last '/' or '\'); with cut, without
// anything from the first '.' of that name on. Paths are taken up to 1023 bytes.
std::string getFileBaseName(const std::string& path, bool cut);

class CModel : public CModelBase {
public:
    explicit CModel(const std::string& name);
    ~CModel() override;

    // Advances the layers (unless all motion is stopped), the morph
    // weights and the transform; 0.
    int update() override;
    void updateLocalMatrix() override { CModelBase::updateLocalMatrix(); }
    // Also the rate of the morph weights and of the texture animation.
    void setTimeScale(float scale) override;
    // Marks every shown subset hidden or not for the scene's camera and adds
    // its bounds to the scene's shadows; 0.
    int cull(CScene* scene) override;
    // Writes the mesh constants, deforms the meshes and pushes the draw
    // commands of every shown subset; 0.
    int submitToScene(CScene* scene) override;

    // Loads a model file into the model (adding to what it holds); 0, or -1
    // when the file cannot be opened or its reader fails.
    virtual int load(const std::string& path);
    // Loads the motions of a motion file, keyed by its file name without
    // extension; 0 (also when that key is already loaded), -1 on failure.
    virtual int loadMotion(const std::string& path);
    // Meshes of their own files are not loaded this way: 0.
    virtual int loadMesh(const std::string&) { return 0; }
    virtual int loadMorph(const std::string& meshName, const std::string& path);
    virtual int loadMorphList(const std::string& path);
    // Reads the whole file and hands its bytes to loadMaterialData; -1 when
    // the file cannot be read.
    virtual int loadMaterial(const std::string& sourceName, const std::string& meshName,
                             const std::string& materialName, const std::string& path);
    virtual int loadMaterialData(const std::string&, const std::string&, const std::string&,
                                 const std::vector<uint8_t>&)
    {
        return 0;
    }
    virtual int setMaterialVisible(const std::string& sourceName, const std::string& meshName,
                                   const std::string& materialName, int visible);
    virtual int getMaterialVisible(const std::string& sourceName, const std::string& meshName,
                                   const std::string& materialName);
    virtual int setMaterialRenderState(const std::string& sourceName, const std::string& meshName,
                                       const std::string& materialName, int blendMode, int lighting,
                                       int cullMode, int shadowAttribute);
    virtual int setMaterialTexture(const std::string& sourceName, const std::string& meshName,
                                   const std::string& materialName, int place, const std::string& path);
    virtual int setMaterialSampler(const std::string& sourceName, const std::string& meshName,
                                   const std::string& materialName, int place, int filter, int addressMode);
    virtual int resetMaterial(const std::string& sourceName, const std::string& meshName,
                              const std::string& materialName);
    virtual int setMaterialDiffuseColor(const std::string&, const std::string&, const std::string&,
                                        const Vurne::ColorF&, unsigned)
    {
        return 0;
    }
    virtual int clearMaterial() { return 0; }
    virtual int remake() { return 0; }
    virtual int setMotionSpeed(const std::string& name, float speed);
    virtual int setMotionLoop(const std::string& name, int loop);
    // Clears every layer and plays the motion on layer 0.
    virtual int setMotion(const std::string& name);
    virtual int addMotion(const std::string& name, int holdTime);
    virtual int setStopAllMotion(int flag);
    virtual int getStopAllMotion();
    virtual int setLayerMotion(uint32_t layer, const std::string& name);
    virtual int addLayerMotion(uint32_t layer, const std::string& name, int holdTime);
    virtual int changeLayerActiveMotionFrameTime(uint32_t layer, float time, int unused);
    virtual int setLayerActiveMotionIndex(uint32_t layer, uint32_t index);
    virtual int getLayerActiveMotionIndex(uint32_t layer);
    virtual float getLayerActiveMotionTimer(uint32_t layer);
    virtual int setLayerActiveMotionTimer(uint32_t layer, float time);
    // Re-applies every layer at its current time without a blend.
    virtual int switchMotion(int resetPhysicsToo);
    // The motion name of a path: ".anm" and all after it cut off, then the
    // text after the last '/'.
    virtual int getMotionNameFromPath(const std::string& path, std::string& name);
    virtual float getMotionMaxFrameTime(const std::string& name);
    virtual float getOriginalMotionSpeed(const std::string& name);
    virtual int isMotionOver(uint32_t layer);
    virtual int isRemainMotion(uint32_t layer);
    virtual float getLayerActiveMotionFrameTime(uint32_t layer);
    virtual float getLayerActiveMotionMaxFrameTime(uint32_t layer);
    virtual int setMorph(const std::string& meshName, const std::string& sourceMorph,
                         const std::string& targetMorph);
    virtual int setMorphWeight(const std::string& meshName, float weight, unsigned timeMs, int easing);
    // The morph state's weight, or null when the mesh has none.
    virtual float* getMorphWeight(const std::string& meshName);
    // The time of the mesh's morph weight tween, 0 without a morph state.
    float getMorphTimer(const std::string& meshName);
    // Seeks the mesh's morph weight tween (clamped to its duration).
    void setMorphTimer(const std::string& meshName, float timeMs);
    virtual int setAnimationColorUV(const std::string& meshName, const std::string& materialName,
                                    const Vurne::Vector2D& speed);
    virtual int setAnimationBumpUV(const std::string& meshName, const std::string& materialName,
                                   const Vurne::Vector2D& speed);
    virtual int setAnimationExtraUV(const std::string& meshName, const std::string& materialName,
                                    const Vurne::Vector2D& speed);
    virtual int setDiffuseColor(const Vurne::ColorF&, unsigned) { return 0; }
    virtual int resetPhysics(int) { return 0; }
    // Drops every layer and puts every frame back in its bind pose.
    virtual int resetPose();

    // The time of the layer's current motion (what scripts read).
    float getActiveMotionTime(uint32_t layer) { return getLayerActiveMotionFrameTime(layer); }
    const std::string& getModelName() const { return modelName; }
    // The layer's manager, or null.
    CModelMotionManager* findLayer(uint32_t layer) const;
    const std::map<uint32_t, CModelMotionManager*>& getLayers() const { return layers; }
    const std::map<std::string, SMorphState>& getMorphStates() const { return morphStates; }
    CModelTextureAnimationManager* getTextureAnimation() const { return textureAnimation; }

    // The script object that steps the model each frame: clones of a script
    // object share its model, which still advances once a frame.
    const void* frameDriver = nullptr;

protected:
    // This frame's motion step in ms.
    float motionStep() const;
    // The layer's manager, made when missing.
    CModelMotionManager& layerOf(uint32_t layer);
    // Stops and drops every layer.
    void clearLayers();
    // Advances the morph weights and writes the morph constants that changed.
    void updateMorphStates();
    // The rate of the morph weights and of the texture animation.
    void setMorphTimeScale(float scale);
    SMorphState* findMorphState(const std::string& meshName);
    // With an empty source name by mesh and material name only.
    SModelSubset* findMaterialSubset(const std::string& sourceName, const std::string& meshName,
                                     const std::string& materialName);

    std::string modelName;
    std::map<uint32_t, CModelMotionManager*> layers;  // one reference each
    int32_t stopAllMotion = 0;
    std::map<std::string, SMorphState> morphStates;             // by mesh name
    CModelTextureAnimationManager* textureAnimation = nullptr;  // one reference
};

}  // namespace Vaskel
