#pragma once
// Loading model bytes in tests, fuzz targets and benchmarks: the three
// reader entries run over the bytes in memory the way the model's load runs
// them (a thrown stop becomes -1; what was read stays in the model).
#include <cstdint>
#include <string>
#include <vector>

#include "CMemoryFile.h"
#include "Model/CMdlLoader.h"
#include "Model/CModelBase.h"

namespace ModelTest {

enum class EEntry { Model, Motions, MorphTarget };

// 0, or -1 when the reader stopped on the data.
inline int loadBytes(Vaskel::CModelBase& model, const std::vector<uint8_t>& bytes,
                     EEntry entry = EEntry::Model, const std::string& name = "model",
                     const std::string& targetMesh = {})
{
    auto* file = new Harness::CMemoryFile(bytes);
    Vaskel::CMdlLoader* loader = model.createLoader(file);
    file->Release();
    if (!loader) return -1;
    loader->setFileName(name);
    int result = -1;
    try {
        result = entry == EEntry::Model     ? loader->load()
                 : entry == EEntry::Motions ? loader->loadAnimation()
                                            : loader->loadMorphTarget(targetMesh);
    } catch (int) {
        result = -1;
    }
    loader->release();
    return result;
}

inline int loadText(Vaskel::CModelBase& model, const std::string& text, EEntry entry = EEntry::Model,
                    const std::string& name = "model", const std::string& targetMesh = {})
{
    return loadBytes(model, std::vector<uint8_t>(text.begin(), text.end()), entry, name, targetMesh);
}

}  // namespace ModelTest
