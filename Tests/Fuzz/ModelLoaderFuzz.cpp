// Reads arbitrary bytes as a model file. The first byte picks the entry:
// a whole model, the motions of a motion file, or a morph target for the
// mesh "body" of a figure loaded first; the rest is the file. The reader
// must stop on any data without reading past it, and every mesh it keeps
// must have its faces inside its vertices and its subsets inside its faces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../Model/ModelFixtures.h"
#include "App/CApp.h"
#include "CModelFileWriter.h"
#include "CTestApp.h"
#include "Model/CModelBase.h"
#include "ModelTestSupport.h"
#include "Vurne/IRenderDevice.h"

using namespace Vaskel;

namespace {

// An application with a render device, so meshes get their buffers; it
// stays reachable until the process ends.
Harness::CTestApp& fuzzApp()
{
    static Harness::CTestApp* shared = new Harness::CTestApp(
        Harness::STestAppOptions().named("fuzz").sized(16, 16).withDevice(Harness::EDevice::Cpu));
    return *shared;
}

void checkMeshes(const CModelBase& model)
{
    for (const SModelMesh& mesh : model.getMeshes())
        for (const SModelSubset& subset : mesh.subsets)
            if (uint64_t{subset.startIndex} / 3 + subset.faceCount > mesh.faceCount) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApp();
    static const std::vector<uint8_t> figure =
        ModelFixture::CModelFileWriter::binaryModel(ModelTest::figure());
    if (size == 0) return 0;
    const auto entry = static_cast<ModelTest::EEntry>(data[0] % 3);
    auto* model = new CModelBase("fuzz");
    if (entry != ModelTest::EEntry::Model && ModelTest::loadBytes(*model, figure) != 0) std::abort();
    const int result =
        ModelTest::loadBytes(*model, std::vector<uint8_t>(data + 1, data + size), entry, "fuzz", "body");
    if (result != 0 && result != -1) std::abort();
    checkMeshes(*model);
    model->release();
    return 0;
}
