#pragma once
// CModelBase: the base of the engine's 3D models. It holds what the model
// files fill: the frames (bones) as a flat list in creation order (a parent
// always before its children), the meshes in load order, and the motion
// library by name. It owns one reference to each frame and motion and its
// meshes by value. The model classes build on it.
#include <map>
#include <string>
#include <vector>

#include "App/CRenderingTaskObject.h"
#include "Model/SModelMesh.h"

namespace Vurne {
class IFile;
}  // namespace Vurne

namespace Vaskel {

class CModelFrame;
class CModelAnimation;
class CMdlLoader;

class CModelBase : public CRenderingTaskObject {
public:
    explicit CModelBase(const std::string& name) : CRenderingTaskObject(name) {}
    ~CModelBase() override;

    bool is3DObject() override { return true; }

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
    std::vector<SModelMesh> meshes;
    std::vector<CModelFrame*> frames;
    std::map<std::string, CModelAnimation*> motions;
};

}  // namespace Vaskel
