#pragma once
// CModel: the model that scripts create and load. It adds to CModelBase the
// model's name (the file name of its last load) and loading from a model
// file; what a failed load had already read stays in the model.
#include <string>

#include "Model/CModelBase.h"

namespace Vaskel {

// The file name of a path (after its last '/' or '\'); with cut, without
// anything from the first '.' of that name on. Paths are taken up to 1023 bytes.
std::string getFileBaseName(const std::string& path, bool cut);

class CModel : public CModelBase {
public:
    explicit CModel(const std::string& name) : CModelBase(name) {}

    // Loads a model file into the model (adding to what it holds); 0, or -1
    // when the file cannot be opened or its reader fails.
    virtual int load(const std::string& path);
    // Meshes of their own files are not loaded this way: 0.
    virtual int loadMesh(const std::string&) { return 0; }

    const std::string& getModelName() const { return modelName; }

protected:
    std::string modelName;
};

}  // namespace Vaskel
