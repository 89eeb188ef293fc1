// Reads arbitrary bytes as the parameter record of a particle system with
// one texture, sets the system up, runs it for 20 frames of varied length
// and draws it into a small target. Whatever the record holds (NaN,
// infinities, huge periods and lives, negative radii, stages of no length),
// nothing may crash, reach undefined behaviour or take long. Counts that
// only make the run slower (particles, trail points) are kept small, and the
// names that would open files are cleared.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "App/CApp.h"
#include "CTestApp.h"
#include "Particle/CParticle.h"
#include "Particle/ParticleCaches.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

using namespace Vaskel;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int32_t kMostParticles = 4;
constexpr int32_t kMostTrailPoints = 4;

struct SFuzzStage {
    SFuzzStage()
    {
        target = app->renderDevice->CreateRenderTexture(kWidth, kHeight, 2, 0, 0, 0);
        CParticle::seedSource = [](const CParticle&) { return 20261215u; };
        CParticle::soundLoader = [](const std::string&) -> CSound* { return nullptr; };
    }
    Harness::CTestApp base{Harness::STestAppOptions()
                               .named("particle-record")
                               .sized(kWidth, kHeight)
                               .withCore(Harness::ECore::Started)
                               .withDevice(Harness::EDevice::Core)};
    CApp* app = base.app;
    Vurne::ITexture* target = nullptr;
};

SFuzzStage& stage()
{
    static SFuzzStage* shared = new SFuzzStage();
    return *shared;
}

void tame(SParticleParameter& p)
{
    p.occur_particle_num.value = std::clamp(p.occur_particle_num.value, -1, kMostParticles);
    p.occur_particle_num.random_range = std::clamp(p.occur_particle_num.random_range, -1, kMostParticles);
    p.polyline_num = std::clamp(p.polyline_num, -1, kMostTrailPoints);
    p.texture_count = 1;
    p.animation_filename[0] = 0;
    p.occur_same_time_make_particle.particle_name[0] = 0;
    p.occur_endress_make_particle.particle_name[0] = 0;
    p.occur_lost_time_make_particle.particle_name[0] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SFuzzStage& s = stage();
    SParticleDefinition definition;
    definition.clear();
    std::memcpy(&definition.parameter, data, std::min(size, SParticleParameter::kSize));
    tame(definition.parameter);
    definition.textureNames = {"fuzz-missing.png"};
    clearParticleCaches();

    CParticle* system = CParticle::createParticle("fuzz", definition);
    if (!system) return 0;
    system->set3DMode(0);
    system->restart();
    system->play();
    const float steps[] = {16.0f, 0.0f,  33.3f,  1000.0f, 5.0f,   166.67f, 250.0f, 0.5f,  16.0f, 17.0f,
                           2.0f,  16.0f, 100.0f, 1.0e-7f, 16.67f, 400.0f,  16.0f,  60.0f, 3.0f,  16.0f};
    Vurne::IRenderDevice& device = *s.app->renderDevice;
    device.SetRenderTarget(s.target);
    for (float step : steps) {
        system->advance(step);
        system->updateWorldMatrix();
        system->prepareRender();
        system->render();
    }
    device.SetRenderTarget(nullptr);
    system->release();
    return 0;
}
