#include "Model/CModel.h"

#include "Model/CMdlLoader.h"

namespace Vaskel {

namespace {

constexpr size_t kMaxPathLength = 1023;

}  // namespace

std::string getFileBaseName(const std::string& path, bool cut)
{
    const std::string bounded = path.substr(0, kMaxPathLength);
    const size_t slash = bounded.find_last_of("/\\");
    std::string name = slash == std::string::npos ? bounded : bounded.substr(slash + 1);
    if (cut) name = name.substr(0, name.find('.'));
    return name;
}

int CModel::load(const std::string& path)
{
    modelName = getFileBaseName(path, false);
    CMdlLoader* loader = createLoader(path);
    if (!loader) return -1;
    loader->setFileName(modelName);
    int result = -1;
    try {
        result = loader->load() < 0 ? -1 : 0;
    } catch (...) {
        // The reader stopped on broken data; what it added stays.
        result = -1;
    }
    loader->release();
    return result;
}

}  // namespace Vaskel
