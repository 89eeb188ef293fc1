// Arbitrary bytes as a physics-setting file, imported onto a model with a
// few frames and exported again: a damaged file must neither crash nor
// read past its end, and counts it cannot hold must cost nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "App/CApp.h"
#include "CTestApp.h"
#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Model/CPhysicsObjectMap.h"
#include "Model/CPhysicsSettingFile.h"

using namespace Vaskel;

namespace {

constexpr int kWorld = 1;

CApp& fuzzApp()
{
    static Harness::CTestApp* shared = [] {
        auto* made =
            new Harness::CTestApp(Harness::STestAppOptions().named("fuzz").withCore(Harness::ECore::Made));
        made->app->createPhysicsWorld(kWorld);
        return made;
    }();
    return *shared->app;
}

CModelBase& fuzzModel()
{
    static CModelBase* model = [] {
        auto* made = new CModelBase("fuzz");
        auto* root = new CModelFrame("root");
        auto* hip = new CModelFrame("hip", root);
        for (CModelFrame* frame : {root, hip}) {
            made->addFrame(frame);
            frame->release();
        }
        return made;
    }();
    return *model;
}

std::string scratchPath(const char* name)
{
    return "/tmp/vaskel-physics-setting-fuzz-" + std::to_string(getpid()) + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApp();
    CModelBase& model = fuzzModel();
    const std::string input = scratchPath(".in");
    const std::string output = scratchPath(".out");
    if (FILE* file = std::fopen(input.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    CPhysicsObjectMap objects;
    CPhysicsSettingFile::read(input, "fuzz", kWorld, model, objects, {1, 1, 1});
    CPhysicsSettingFile::write(output, *model.findFrame("root"), objects, {1, 1, 1});
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}
