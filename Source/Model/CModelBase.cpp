#include "Model/CModelBase.h"

#include <algorithm>

#include "App/CApp.h"
#include "Model/CMdlLoaderBin.h"
#include "Model/CMdlLoaderText.h"
#include "Model/CModelAnimation.h"
#include "Model/CModelFrame.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"

namespace Vaskel {

CModelBase::~CModelBase()
{
    meshes.clear();
    for (CModelFrame* frame : frames) frame->release();
    for (auto& [name, motion] : motions) motion->release();
}

void CModelBase::addFrame(CModelFrame* frame)
{
    if (!frame) return;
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

void CModelBase::eraseMeshes(const std::string& sourceName)
{
    std::erase_if(meshes, [&](const SModelMesh& mesh) { return mesh.sourceName == sourceName; });
}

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

SModelMesh* CModelBase::getMeshOfSource(const std::string& sourceName, int index)
{
    if (index < 0) return nullptr;
    const auto first = std::find_if(meshes.begin(), meshes.end(),
                                    [&](const SModelMesh& mesh) { return mesh.sourceName == sourceName; });
    if (first == meshes.end()) return nullptr;
    const auto at = static_cast<size_t>(first - meshes.begin()) + static_cast<size_t>(index);
    if (at >= meshes.size() || meshes[at].sourceName != sourceName) return nullptr;
    return &meshes[at];
}

namespace {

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

int CModelBase::clearMorph(const std::string& meshName)
{
    SModelMesh* mesh = findMesh(meshName);
    if (!mesh) return -1;
    mesh->morphs.clear();
    return 0;
}

int CModelBase::registerMotion(const std::string& name, CModelAnimation* motion)
{
    if (!motion) return 0;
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
    file->Release();
    return loader;
}

CMdlLoader* CModelBase::createLoader(Vurne::IFile* file)
{
    if (!file || !file->IsOpened()) return nullptr;
    char head[3] = {};
    const bool binary = file->SeekStart(0) >= 0 && file->Read(head, 3) == 3 && head[0] == 'B' &&
                        head[1] == 'I' && head[2] == 'N';
    if (binary) return new CMdlLoaderBin(file, this);
    return new CMdlLoaderText(file, this);
}

}  // namespace Vaskel
