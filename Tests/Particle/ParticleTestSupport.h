#pragma once
// Shared fixture of the particle system tests: a headless application with
// the CPU render device (its device states and constant buffers record what
// they are given), a fixed seed for every system, and sounds that log what
// they are asked to do instead of playing.
#include <memory>
#include <string>
#include <vector>

#include "Particle/CParticle.h"
#include "Particle/CParticleObject.h"
#include "Particle/ParticleCaches.h"
#include "Particle/ParticleFields.h"
#include "SceneTestApp.h"
#include "Sound/CSound.h"

namespace ParticleTest {

// What the logged sounds were asked to do, in order: "play NAME" and
// "loop NAME".
inline std::vector<std::string>& soundLog()
{
    static std::vector<std::string> log;
    return log;
}

class CLoggedSound : public Vaskel::CSound {
public:
    explicit CLoggedSound(const std::string& name) : CSound(name) {}
    void play() override { soundLog().push_back("play " + getName()); }
    void setLoop(int, int, int) override { soundLog().push_back("loop " + getName()); }
};

inline Vaskel::CSound* loggedSound(const std::string& name)
{
    return new CLoggedSound(name);
}

inline uint32_t fixedSeed(const Vaskel::CParticle&)
{
    return 1234u;
}

// A definition of count particles with one texture (which does not exist:
// it draws with an empty texture).
inline Vaskel::SParticleDefinition makeDefinition(int count, const std::string& name = "test")
{
    Vaskel::SParticleDefinition definition;
    definition.clear();
    auto& p = definition.parameter;
    p.is_use_particle = 1;
    std::snprintf(p.particle_name, sizeof p.particle_name, "%s", name.c_str());
    p.occur_particle_num.value = count;
    p.texture_count = 1;
    p.texture_use_count = 1;
    p.polyline_time = 500.0f;
    p.sprite_color_start = {255, 255, 255, 255};
    p.sprite_size_start = {1.0f, 1.0f, 0, 0.0f, 0.0f, 0};
    p.sprite_size_start_exe_type = 1;
    definition.textureNames = {"missing-texture.png"};
    return definition;
}

inline void setText(char* field, size_t size, const std::string& text)
{
    std::snprintf(field, size, "%s", text.c_str());
}

class ParticleFixture : public testing::Test {
protected:
    ParticleFixture()
    {
        Vaskel::CParticle::seedSource = fixedSeed;
        Vaskel::CParticle::soundLoader = loggedSound;
        soundLog().clear();
        Vaskel::clearParticleCaches();
    }
    ~ParticleFixture() override
    {
        Vaskel::CParticle::seedSource = nullptr;
        Vaskel::CParticle::soundLoader = nullptr;
        Vaskel::clearParticleCaches();
    }

    // A set-up system (null when the set-up failed), released by the fixture.
    Vaskel::CParticle* make(const Vaskel::SParticleDefinition& definition)
    {
        Vaskel::CParticle* system = Vaskel::CParticle::createParticle("system", definition);
        if (system) systems.emplace_back(system, [](Vaskel::CParticle* s) { s->release(); });
        return system;
    }
    // Puts a definition into the cache under its particle_name.
    static void cache(const Vaskel::SParticleDefinition& definition)
    {
        Vaskel::particleDefinitionCache()[Vaskel::particleText(
            definition.parameter.particle_name, sizeof definition.parameter.particle_name)] = definition;
    }

    SceneTestApp testApp{64, 48};
    std::vector<std::unique_ptr<Vaskel::CParticle, void (*)(Vaskel::CParticle*)>> systems;
};

}  // namespace ParticleTest
