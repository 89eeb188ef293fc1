// Reads arbitrary bytes as the saved state of a running particle system
// (three particles with every behaviour on, animation frames and a child
// system), then advances and draws it. Whatever the record holds (NaN and
// infinite clocks, huge counts and indices, cut or shifted records), the
// load must fail or succeed cleanly, keep the object count within the
// system's budget, and nothing after it may crash, reach undefined
// behaviour or take long.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "App/CApp.h"
#include "App/CFile.h"
#include "CTestApp.h"
#include "Particle/CParticle.h"
#include "Particle/ParticleCaches.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

using namespace Vaskel;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kParticles = 3;

// Builds the parent and the child definition alike. Only the parent passes withChild, so the chain
// of systems ends after one level. Fields not set here keep what clear() gives them.
SParticleDefinition fuzzDefinition(const std::string& name, const std::string& sheet, bool withChild)
{
    SParticleDefinition definition;
    definition.clear();
    auto& p = definition.parameter;
    p.is_use_particle = 1;
    std::snprintf(p.particle_name, sizeof p.particle_name, "%s", name.c_str());
    p.occur_particle_num.value = kParticles;
    p.occur_use_particle_age = 1;
    p.occur_particle_age = {900, 1, 1500};
    p.texture_count = 1;
    p.texture_use_count = 1;
    p.polyline_time = -1.0f;
    p.rotate_z.velocity = {3.0f, 1, 6.0f};
    p.rotate_x.frame = {1, 300, 0, 0};
    p.turn_radius.y.value = 12.0f;
    p.turn_angular_velocity_y.velocity = {2.0f, 0, 0.0f, 1};
    p.move_velocity = {{1.0f, 1, 3.0f, 1}, {-2.0f, 1, -1.0f, 0}, {0.5f, 0, 0.0f, 0}};
    p.move_use_gravity = 1;
    p.move_gravity_acceleration = 0.05f;
    p.move_gravity_factor = 1.0f;
    p.move_use_earth = 1;
    p.move_earth_height = -20.0f;
    p.move_earth_touch_action = 2;
    p.sprite_size_start = {4.0f, 4.0f, 0, 0.0f, 0.0f, 0};
    p.sprite_size_start_exe_type = 1;
    p.sprite_size_use_end = 1;
    p.sprite_size_end = {1.0f, 1.0f, 0, 0.0f, 0.0f, 0};
    p.sprite_color_start = {255, 255, 255, 255};
    p.sprite_color_use_end = 1;
    p.sprite_color_end = {20, 40, 80, 100};
    std::snprintf(p.animation_filename, sizeof p.animation_filename, "%s", sheet.c_str());
    p.animation_loop = 1;
    if (withChild) {
        p.occur_same_time_make_particle.enable = 1;
        // This name must match the key under which SFuzzStage puts the child into the definition
        // cache.
        std::snprintf(p.occur_same_time_make_particle.particle_name,
                      sizeof p.occur_same_time_make_particle.particle_name, "fuzz-child");
    }
    // One name, in step with the texture_count of 1 above.
    definition.textureNames = {"fuzz-missing.png"};
    return definition;
}

struct SFuzzStage {
    SFuzzStage()
    {
        target = app->renderDevice->CreateRenderTexture(kWidth, kHeight, 2, 0, 0, 0);
        // A fixed seed makes a run depend on the input bytes alone, so a failing input can be
        // replayed.
        CParticle::seedSource = [](const CParticle&) { return 20261215u; };
        CParticle::soundLoader = [](const std::string&) -> CSound* { return nullptr; };
        // The stage lives as long as the process; its folder is removed at exit.
        static const struct SScratch {
            // The process id keeps fuzzers running side by side out of each other's files.
            std::filesystem::path path =
                std::filesystem::temp_directory_path() /
                ("vaskel-particle-state-" + std::to_string(static_cast<long>(getpid())));
            SScratch() { std::filesystem::create_directories(path); }
            ~SScratch()
            {
                // The error_code overload reports failure without throwing; an exception leaving
                // this destructor would end the process.
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } scratch;
        const std::filesystem::path& folder = scratch.path;
        sheet = (folder / "sheet.txt").string();
        input = (folder / "input.bin").string();
        // The temporary stream closes at the end of the statement, so the sheet is complete before
        // a system reads it. Each line holds the five numbers of one frame: three lines, three
        // frames.
        std::ofstream(sheet) << "40,0,0,8,8\n40,8,0,8,8\n40,16,0,8,8\n";
        // Clearing has to come before the child is entered, and it is not repeated per input,
        // because the child definition must stay in the cache for later runs.
        clearParticleCaches();
        particleDefinitionCache()["fuzz-child"] = fuzzDefinition("fuzz-child", sheet, false);
        definition = fuzzDefinition("fuzz", sheet, true);
    }
    // Members are initialised in declaration order, so base must stay above app, which reads
    // base.app.
    Harness::CTestApp base{Harness::STestAppOptions()
                               .named("particle-state")
                               .sized(kWidth, kHeight)
                               .withCore(Harness::ECore::Started)
                               .withDevice(Harness::EDevice::Core)};
    CApp* app = base.app;
    Vurne::ITexture* target = nullptr;
    std::string sheet;
    std::string input;
    SParticleDefinition definition;
};

// Built on the first input and never deleted, so its destructor does not run; that is why the
// scratch folder is a separate static.
SFuzzStage& stage()
{
    static SFuzzStage* shared = new SFuzzStage();
    return *shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SFuzzStage& s = stage();
    // Truncation drops the tail of a longer earlier input, and the temporary stream is closed
    // before CFile opens the path.
    std::ofstream(s.input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    CParticle* system = CParticle::createParticle("fuzz", s.definition);
    // The definition is the same for every input, so a failure here is a broken set-up and not a
    // result of the bytes.
    if (!system) std::abort();
    system->set3DMode(0);
    system->restart();
    system->play();
    // The system has already run one step when the state is loaded over it.
    system->advance(16.0f);
    {
        CFile file;
        if (file.open(s.input, 0, 0, 0) != 0) std::abort();
        // The result is not looked at: a refused record and an accepted one must both pass the
        // check and the frames below.
        system->load(file);
    }
    // Checked before the next advance, so the count is the one load() left behind.
    if (system->particles().size() > static_cast<size_t>(system->particleBudget())) std::abort();

    // Together 1238.97, with a step of no time and one long jump of 1000 among short ones.
    const float steps[] = {16.0f, 0.0f, 33.3f, 1000.0f, 5.0f, 166.67f, 16.0f, 2.0f};
    Vurne::IRenderDevice& device = *s.app->renderDevice;
    device.SetRenderTarget(s.target);
    for (float step : steps) {
        system->advance(step);
        system->updateWorldMatrix();
        system->prepareRender();
        system->render();
    }
    // The device is shared by all inputs, so the target is unset before the next run.
    device.SetRenderTarget(nullptr);
    system->release();
    return 0;
}
