// Setting a particle system up from its definition: the vertex budget,
// trails, textures and their rotation, child systems, and hostile
// definitions, which give -1 or a system that runs safely.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "Particle/CParticleEmitter.h"
#include "ParticleTestSupport.h"
#include "Vurne/IParticleBatch.h"

namespace {

using namespace ParticleTest;
using Vaskel::CParticle;
using Vaskel::SParticleDefinition;

// Builds particle systems from altered definitions and checks what the set-up made of them. The
// table cases each change a ten-particle definition, expect either a refusal or given counts, and
// then run the system for three frames. The texture tests follow how indices move between the
// chosen list and the pool as frames pass. The child tests put definitions into the shared cache
// first, because a parent finds its children there by name while it is being set up.
struct SSetupCase {
    const char* name;
    // Applied to makeDefinition(10), which is why cases that leave the count alone expect 10
    // particles.
    std::function<void(SParticleDefinition&)> change;
    bool setsUp;
    int particles;    // expected particle objects when it sets up
    int trailPoints;  // expected trail points when it sets up
};

// A quad takes four vertices. 5000 quads, 20000 vertices, still set up, while 16384 quads, 65536
// vertices, are refused, so the limit lies between the two.
const SSetupCase kSetupCases[] = {
    {"FiveThousandQuads", [](SParticleDefinition& d) { d.parameter.occur_particle_num.value = 5000; }, true,
     5000, 0},
    {"FourThousandNinetySixMakeExactly16384Vertices",
     [](SParticleDefinition& d) { d.parameter.occur_particle_num.value = 4096; }, true, 4096, 0},
    {"SixteenThousandThreeHundredEightyFourNeedTooManyVertices",
     [](SParticleDefinition& d) { d.parameter.occur_particle_num.value = 16384; }, false, 0, 0},
    {"RandomRangeCountsTowardsTheBudget",
     [](SParticleDefinition& d) {
         // The fixed count of 10 would fit easily; it is the random range of 16384 that has to
         // cause the refusal.
         d.parameter.occur_particle_num = {10, 1, 16384};
     },
     false, 0, 0},
    {"HugeCountIsRefused", [](SParticleDefinition& d) { d.parameter.occur_particle_num.value = INT_MAX; },
     false, 0, 0},
    {"NegativeCountMakesNoParticles",
     [](SParticleDefinition& d) { d.parameter.occur_particle_num.value = -5; }, true, 0, 0},
    {"NegativeRandomRangeCountsAsZero",
     [](SParticleDefinition& d) {
         d.parameter.occur_particle_num = {0, 1, -700};
     },
     true, 0, 0},
    {"TrailsMultiplyTheBudget",
     [](SParticleDefinition& d) {
         // 3000 particles without trails would pass, as 5000 do, so the refusal comes from the
         // four trail points.
         d.parameter.occur_particle_num.value = 3000;
         d.parameter.polyline_num = 4;
     },
     false, 0, 0},
    {"TrailPointsThatWouldWrapAreRefused",
     [](SParticleDefinition& d) {
         // In 32 bits 1000 * INT_MAX wraps to -1000, which would pass an upper limit, so the
         // product must not be formed that way.
         d.parameter.occur_particle_num.value = 1000;
         d.parameter.polyline_num = INT_MAX;
     },
     false, 0, 0},
    {"NegativeTrailTimeTurnsTrailsOff",
     [](SParticleDefinition& d) {
         d.parameter.occur_particle_num.value = 5000;
         d.parameter.polyline_num = 4;
         // The same four points were refused with only 3000 particles. With trails off they no
         // longer count, and 5000 plain quads fit.
         d.parameter.polyline_time = -1.0f;
     },
     true, 5000, 0},
    {"NegativeTrailPointsMeanNoTrail",
     [](SParticleDefinition& d) {
         d.parameter.occur_particle_num.value = 10;
         d.parameter.polyline_num = -3;
     },
     true, 10, 0},
    {"TrailsWithinTheBudget",
     [](SParticleDefinition& d) {
         d.parameter.occur_particle_num.value = 100;
         // makeDefinition already sets polyline_time to 500, so giving the number of points is
         // enough to turn trails on.
         d.parameter.polyline_num = 4;
     },
     true, 100, 4},
    {"TextureCountAboveTheNamesFails", [](SParticleDefinition& d) { d.parameter.texture_count = 3; }, false,
     0, 0},
    {"HugeTextureCountFailsBeforeFillingAPool",
     [](SParticleDefinition& d) { d.parameter.texture_count = INT_MAX; }, false, 0, 0},
    {"NoTexturesDrawNothing", [](SParticleDefinition& d) { d.parameter.texture_count = 0; }, true, 10, 0},
    {"NegativeTextureCountMeansNoTextures", [](SParticleDefinition& d) { d.parameter.texture_count = -4; },
     true, 10, 0},
    {"EmptyTextureNameFails", [](SParticleDefinition& d) { d.textureNames = {""}; }, false, 0, 0},
    {"GlyphNameTooShortForItsCharacterFails", [](SParticleDefinition& d) { d.textureNames = {"ft:A"}; },
     false, 0, 0},
    {"UseCountAboveTheTexturesIsClamped",
     [](SParticleDefinition& d) {
         d.textureNames = {"a.png", "b.png"};
         d.parameter.texture_count = 2;
         // Only two textures exist, so choosing 50 would run past the end of the pool.
         d.parameter.texture_use_count = 50;
         d.parameter.texture_random = 1;
     },
     true, 10, 0},
    {"NegativeUseCountUsesOneTexture", [](SParticleDefinition& d) { d.parameter.texture_use_count = -2; },
     true, 10, 0},
};

class ParticleSetupTest : public ParticleFixture, public testing::WithParamInterface<SSetupCase> {};

TEST_P(ParticleSetupTest, SetsUpOrRefusesAndRunsSafely)
{
    SParticleDefinition definition = makeDefinition(10);
    GetParam().change(definition);
    CParticle* system = make(definition);
    ASSERT_EQ(system != nullptr, GetParam().setsUp);
    // A refused definition is done here: it left no system to run.
    if (!system) return;
    EXPECT_EQ(static_cast<int>(system->particles().size()), GetParam().particles);
    EXPECT_EQ(system->trailPoints(), GetParam().trailPoints);
    // A frame of the whole life cycle on a system that set up must not
    // touch anything out of range.
    system->restart();
    system->play();
    system->set3DMode(0);
    // More than one frame is run, so the later ones work on particles and textures that the
    // earlier ones have already changed.
    for (int frame = 0; frame < 3; ++frame) {
        system->advance(16.0f);
        system->updateWorldMatrix();
        system->prepareRender();
        system->render();
    }
}

// The case names become test names, so they must be unique and free of spaces, which is why they
// are run together.
INSTANTIATE_TEST_SUITE_P(Definitions, ParticleSetupTest, testing::ValuesIn(kSetupCases),
                         [](const auto& info) { return std::string(info.param.name); });

using ParticleTextureTest = ParticleFixture;

SParticleDefinition threeTextures(int useCount, int random)
{
    SParticleDefinition definition = makeDefinition(6);
    definition.textureNames = {"t0.png", "t1.png", "t2.png"};
    // The count has to equal the number of names, since a higher one makes the set-up fail.
    definition.parameter.texture_count = 3;
    definition.parameter.texture_use_count = useCount;
    definition.parameter.texture_random = random;
    return definition;
}

TEST_F(ParticleTextureTest, PoolStartsWithTheLastIndexAndRotatesOnceTheFirstChosenIsUnused)
{
    CParticle* system = make(threeTextures(2, 0));
    ASSERT_NE(system, nullptr);
    // The pool begins as 2, 0, 1. The first two are chosen and 1 stays behind.
    EXPECT_EQ(system->chosenTextures(), (std::deque<int>{2, 0}));
    EXPECT_EQ(system->texturePool(), (std::deque<int>{1}));
    // The front entry, 2, is the next to be retired, so new particles take 0.
    for (const auto* particle : system->particles()) EXPECT_EQ(particle->getTexture(), 0);

    system->restart();
    system->play();
    system->advance(16.0f);
    // No particle draws with 2, so the first frame takes it off the front, puts it back in the
    // pool and chooses 1 in its place.
    EXPECT_EQ(system->retiredTexture(), 2);
    EXPECT_EQ(system->chosenTextures(), (std::deque<int>{0, 1}));
    EXPECT_EQ(system->texturePool(), (std::deque<int>{2}));
    // Particles born after the rotation take the new texture.
    EXPECT_EQ(system->pickTexture(), 1);
    // The texture 0 is still drawn, so the next frame retires nothing.
    system->advance(16.0f);
    // -1 means that nothing was retired in this frame.
    EXPECT_EQ(system->retiredTexture(), -1);
}

TEST_F(ParticleTextureTest, OneTextureInUseIsNeverRetiredWhileParticlesUseIt)
{
    CParticle* system = make(threeTextures(1, 0));
    ASSERT_NE(system, nullptr);
    // With a single texture in use the list begins with 0, not with the last index, and the
    // particles draw with the front entry itself. As long as they do, it cannot be retired.
    EXPECT_EQ(system->chosenTextures(), (std::deque<int>{0}));
    system->restart();
    system->play();
    for (int frame = 0; frame < 5; ++frame) {
        system->advance(16.0f);
        EXPECT_EQ(system->retiredTexture(), -1);
    }
    for (const auto* particle : system->particles()) EXPECT_EQ(particle->getTexture(), 0);
}

TEST_F(ParticleTextureTest, RandomChoiceStaysWithinTheList)
{
    CParticle* system = make(threeTextures(3, 1));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->chosenTextures().size(), 3u);
    // All three are in use, so nothing is left in the pool.
    EXPECT_TRUE(system->texturePool().empty());
    // The choice is random, so many draws are needed to see a bad one; the fixed seed keeps them
    // the same on every run.
    for (int i = 0; i < 50; ++i) {
        const int texture = system->pickTexture();
        // Entry 0 of the chosen list is the one being retired.
        EXPECT_NE(texture, system->chosenTextures().front());
        EXPECT_GE(texture, 0);
        EXPECT_LT(texture, 3);
    }
}

using ParticleChildTest = ParticleFixture;

SParticleDefinition withChild(const std::string& name, const std::string& childName, int level)
{
    SParticleDefinition definition = makeDefinition(2, name);
    auto& record = definition.parameter.occur_same_time_make_particle;
    record.enable = 1;
    setText(record.particle_name, sizeof record.particle_name, childName);
    // Level 0 gives the system one child in its slot, and level 1 gives each particle a child of
    // its own, as the cases below show.
    record.execute_particle_level = level;
    return definition;
}

// A name that already occurs further up the chain gets no child, or set-up would never end. With a
// naming b and b naming a, the root a gets b in its slot, but b's own slot stays empty.
TEST_F(ParticleChildTest, ChildSlotsFollowTheRecordAndRefuseDefinitionsNamingThemselves)
{
    struct SCase {
        const char* name;
        std::vector<SParticleDefinition> cached;
        SParticleDefinition root;
        bool slotSystem;
        int perParticleChildren;
    };
    SParticleDefinition unused = makeDefinition(1, "unused");
    unused.parameter.is_use_particle = 0;
    const SCase cases[] = {
        {"plain child", {makeDefinition(3, "spark")}, withChild("root", "spark", 0), true, 0},
        {"definition not in use", {unused}, withChild("root", "unused", 0), false, 0},
        {"child naming its parent", {withChild("loop", "loop", 0)}, withChild("loop", "loop", 0), false, 0},
        {"chain back to the root",
         {withChild("a", "b", 0), withChild("b", "a", 0)},
         withChild("a", "b", 0),
         true,
         0},
        {"per particle", {makeDefinition(3, "spark")}, withChild("root", "spark", 1), false, 2},
        {"per particle naming itself",
         {withChild("self", "self", 1)},
         withChild("self", "self", 1),
         false,
         0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a definition cached by an earlier case, such as spark, could still be
        // found by a later one.
        Vaskel::clearParticleCaches();
        for (const auto& definition : c.cached) cache(definition);
        CParticle* system = make(c.root);
        ASSERT_NE(system, nullptr);
        CParticle* slot = system->slotSystem(CParticle::kSameTime);
        EXPECT_EQ(slot != nullptr, c.slotSystem);
        if (slot) {
            EXPECT_EQ(slot->getParent(), system);
            EXPECT_EQ(slot->emitter()->getParent(), system->emitter());
            // Below the slot child, the chain ends at the first repeated name.
            EXPECT_EQ(slot->slotSystem(CParticle::kSameTime), nullptr);
        }
        int perParticle = 0;
        // The root has two particles, so a child for each gives 2.
        for (const auto* particle : system->particles())
            if (particle->childSystem(CParticle::kSameTime)) ++perParticle;
        EXPECT_EQ(perParticle, c.perParticleChildren);
    }
}

// The system has a real child, so the search for the stranger goes through a list that is not
// empty and must leave it alone.
TEST_F(ParticleChildTest, RemoveChildAcceptsAbsence)
{
    cache(makeDefinition(3, "spark"));
    CParticle* system = make(withChild("root", "spark", 0));
    ASSERT_NE(system, nullptr);
    CParticle* stranger = make(makeDefinition(1, "other"));
    EXPECT_EQ(system->removeChild(stranger), -1);
    EXPECT_EQ(system->removeChild(nullptr), -1);
}

TEST_F(ParticleChildTest, GlyphFontNameCarriesFaceSizeAndWeight)
{
    SParticleDefinition definition = makeDefinition(1);
    setText(definition.parameter.font_name, sizeof definition.parameter.font_name, "IPAGothic");
    definition.parameter.font_size = 32;
    // font_width supplies the last part of the name, after font_size.
    definition.parameter.font_width = 700;
    CParticle* system = make(definition);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->makeFontName(), "ParticleFont_IPAGothic_32_700");
}

}  // namespace
