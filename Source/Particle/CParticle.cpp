/*
 * Builds a particle system from a cached definition and runs it step by step. Set-up refuses
 * oversized definitions, then makes collision, emitter, sounds, textures, child systems and
 * particles in that order, because later stages lean on earlier ones. A restart respawns the
 * particles but leaves the system halted; play sets it going, and advance then works off the
 * delay, moves the children, updates the particles and rotates the textures. When the last
 * particle dies, control passes to the lost-time child. Random choices come from the system's one
 * seeded generator, so the order of draws is part of its behaviour.
 */
#include "Particle/CParticle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "App/CApp.h"
#include "App/CFile.h"
#include "Particle/CParticleCollision.h"
#include "Particle/CParticleEmitter.h"
#include "Particle/CParticleObject.h"
#include "Particle/ParticleAnimationText.h"
#include "Particle/ParticleCaches.h"
#include "Particle/ParticleDefinitionFile.h"
#include "Particle/ParticleFields.h"
#include "Sound/CSound.h"
#include "Sound/SoundFactory.h"
#include "Text/CFont.h"
#include "Text/CFontPool.h"
#include "Text/CSystemFont.h"
#include "Vurne/ICamera.h"
#include "Vurne/ICore.h"
#include "Vurne/IParticleBatch.h"

namespace Vaskel {

namespace {

using Vurne::Vector3D;

// Sounds of particle systems play as sound effects.
constexpr int kParticleSoundType = 2;
// Within this of 0 a delay counts as none.
constexpr float kDelayEpsilon = 1.1920929e-7f;
// The default 2D camera: 512 units from the origin with a 45 degree field
// of view, so the height it shows is 2 x 512 x tan(pi/8).
constexpr float kDefaultDistance = 512.0f;
constexpr float kDefaultFov = 45.0f;
// Turns a full field of view in degrees into its half angle in radians, which is what the tangent
// needs: 45 x 0.008726646 = 0.3926991, the same as kEighthPi.
constexpr float kHalfDegreeInRadians = 0.008726646f;
constexpr float kEighthPi = 0.3926991f;
// The pool font of a glyph texture: a system font with this charset hint.
constexpr int kGlyphFontCharset = 10;

// Handed out for every name without a definition; cleared again each time,
// so a caller that wrote into it cannot affect the next one.
const SParticleDefinition& emptyParticleDefinition()
{
    // One object serves every failed lookup, so a reference kept from an earlier failure sees the
    // same storage; callers that need the definition to last take a copy, as the CParticle
    // constructor does.
    static SParticleDefinition empty;
    empty.clear();
    return empty;
}

bool readThroughFileSystem(const std::string& path, std::vector<uint8_t>& bytes)
{
    // An empty file counts as a failure, just like one that cannot be opened, and bytes is then
    // left untouched.
    CFile file(path);
    if (!file.isOpened()) return false;
    const uint32_t size = file.load();
    const uint8_t* data = file.getLoadData();
    if (size == 0 || !data) return false;
    bytes.assign(data, data + size);
    return true;
}

// A count of the record as a non-negative 64-bit number: negative counts
// mean none.
int64_t nonNegative(int32_t value)
{
    return value > 0 ? value : 0;
}

}  // namespace

float clamp01(float value)
{
    // The test is negated for the sake of NaN: written as value <= 0.0f it would let NaN through,
    // and the next line would turn it into 1.
    if (!(value > 0.0f)) return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

CParticle::SeedSource CParticle::seedSource = nullptr;
CParticle::SoundLoader CParticle::soundLoader = nullptr;

const SParticleDefinition& CParticle::loadDefinition(const std::string& name)
{
    return loadDefinition(name, readThroughFileSystem);
}

const SParticleDefinition& CParticle::loadDefinition(const std::string& name, const FileReader& read)
{
    if (name.empty()) return emptyParticleDefinition();
    auto& cache = particleDefinitionCache();
    // A hit includes the blank entry left for a name whose file held a different particle_name, so
    // while that entry stays, the file is not read again.
    if (const auto it = cache.find(name); it != cache.end()) return it->second;

    std::vector<uint8_t> bytes;
    SParticleDefinition loaded;
    if (!read("media/particle/" + name + ".particle", bytes) ||
        !parseParticleDefinition(bytes.data(), bytes.size(), loaded))
        return emptyParticleDefinition();

    // An entry already under the record's own name stays as it is.
    const std::string recordName =
        particleText(loaded.parameter.particle_name, sizeof(loaded.parameter.particle_name));
    cache.emplace(recordName, std::move(loaded));
    // try_emplace default-constructs an all-zero entry when the record named
    // itself otherwise.
    return cache.try_emplace(name).first->second;
}

void CParticle::collectNameList(const std::string& name, std::vector<std::string>& list)
{
    list.clear();
    if (name.empty()) {
        for (const auto& [definitionName, definition] : particleDefinitionCache())
            list.push_back(definitionName);
        return;
    }
    const auto& files = particleFileMap();
    const auto it = files.find(name);
    if (it != files.end()) list = it->second;
}

void CParticle::collectFileList(std::vector<std::string>& list)
{
    list.clear();
    for (const auto& [file, names] : particleFileMap()) list.push_back(file);
}

const SChildParticle& CParticle::childRecord(const SParticleParameter& parameter, int kind)
{
    // Any kind other than the first two falls to the lost-time record; there is no error value.
    switch (kind) {
        case kSameTime:
            return parameter.occur_same_time_make_particle;
        case kEndless:
            return parameter.occur_endress_make_particle;
        default:
            return parameter.occur_lost_time_make_particle;
    }
}

CParticle* CParticle::createParticle(const std::string& name, const SParticleDefinition& definition)
{
    // The object is reference counted, so a failed set-up is undone with release, and the
    // destructor frees whatever was already built.
    auto* system = new CParticle(name, definition);
    if (system->setup() < 0) {
        system->release();
        return nullptr;
    }
    return system;
}

CParticle::CParticle(const std::string& name, const SParticleDefinition& definition, CParticle* creator)
    : CRenderingTaskObject(name), m_creator(creator), m_definition(definition)
{
    // The generator is seeded before setup can run, because setup already draws from it for
    // textures and particle counts.
    m_seed = seedSource ? seedSource(*this) : defaultSeed();
    m_random.Seed(m_seed);
    applyDefaultCamera();
}

CParticle::~CParticle()
{
    // releaseParticles runs Begin and End on the batches, so it has to come before
    // releaseTextureResources. The unused fonts are purged last, once this system has given up its
    // own reference.
    releaseSounds();
    releaseParticles();
    if (m_camera) m_camera->Release();
    m_camera = nullptr;
    if (m_emitter) m_emitter->release();
    m_emitter = nullptr;
    releaseCollision();
    releaseTextureResources();
    if (m_font) m_font->release();
    m_font = nullptr;
    if (CApp::instance && CApp::instance->fontPool) CApp::instance->fontPool->releaseUnusedFonts();
}

uint32_t CParticle::defaultSeed() const
{
    const CApp* app = CApp::instance;
    // The address tells apart systems made at the same system time. Without an app or core the
    // time is 0, the product is 0, and every such system gets the same seed.
    const uint32_t time = app && app->core ? app->core->GetSystemTime() : 0u;
    // 32-bit wrap-around of the product, as the seed has always been made.
    return time * static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
}

void CParticle::applyDefaultCamera()
{
    setCamera(nullptr, kDefaultDistance, kDefaultFov);
}

std::string CParticle::makeFontName() const
{
    const SParticleParameter& p = parameter();
    // Face, size and width are all part of the name, so systems that agree in these three find and
    // share one pool font.
    return "ParticleFont_" + particleText(p.font_name, sizeof p.font_name) + "_" +
           std::to_string(p.font_size) + "_" + std::to_string(p.font_width);
}

void CParticle::acquireFont()
{
    if (m_font) m_font->release();
    m_font = nullptr;
    CFontPool* pool = CApp::instance ? CApp::instance->fontPool : nullptr;
    if (!pool) return;
    const std::string name = makeFontName();
    CFont* font = pool->findFont(name);
    // The font is loaded only when the pool does not have it yet, and is then looked up again by
    // name. If it still is not found, m_font stays null and set-up carries on without it.
    if (!font) {
        SSystemFontSettings settings;
        settings.size = parameter().font_size;
        settings.weight = parameter().font_width;
        settings.charset = kGlyphFontCharset;
        settings.face = particleText(parameter().font_name, sizeof parameter().font_name);
        pool->loadSystemFont(settings, 1, name);
        font = pool->findFont(name);
    }
    m_font = font;
    if (m_font) m_font->addRef();
}

int64_t CParticle::particleBudget() const
{
    const auto& num = parameter().occur_particle_num;
    // The larger end of the random range counts, whichever field holds it: value 10 with
    // random_range 25 gives 25, or 10 when use_random is off. makeParticles draws between the same
    // two ends and so never exceeds this budget.
    int64_t most = nonNegative(num.value);
    if (num.use_random) most = std::max(most, nonNegative(num.random_range));
    return most;
}

int CParticle::setup()
{
    // Set-up can be repeated: each stage lets go of what the previous run left before it builds
    // anew.
    const SParticleParameter& p = parameter();
    acquireFont();
    releaseTextureResources();
    const size_t names = m_definition.textureNames.size();
    m_textures.assign(names, nullptr);
    m_batches.assign(names, nullptr);
    m_states.assign(names, nullptr);
    m_constantSets.assign(names, nullptr);
    releaseSounds();

    // The vertex budget, in 64 bits so that no count can wrap past the limit.
    const int64_t most = particleBudget();
    m_trailTime = p.polyline_time;
    // A negative trail time switches trails off, whatever polyline_num says.
    m_trailPoints = p.polyline_time < 0.0f ? 0 : static_cast<int>(nonNegative(p.polyline_num));
    // A plain particle takes 4 vertices, so 16383 particles (65532) pass and 16384 (65536) are
    // refused. Trails multiply that by twice the point count: 100 particles with 10 points need 4
    // x 100 x 2 x 10 = 8000, while 1000 of them need 80000 and are refused.
    const int64_t vertices = m_trailPoints != 0 ? 4 * most * 2 * m_trailPoints : 4 * most;
    if (vertices >= kVertexLimit) return -1;

    m_billboard = p.sprite_use_billboard != 0;

    auto fail = [this] {
        releaseSounds();
        if (m_emitter) m_emitter->release();
        m_emitter = nullptr;
        releaseCollision();
        releaseTextureResources();
        return -1;
    };

    releaseCollision();
    m_collision = new Particle::CParticleCollision(this);
    if (m_collision->setup() < 0) return fail();

    // The emitter must exist before makeChildSlots and makeParticles: createChild hands it to the
    // child's emitter as parent, and it is what places the spawned particles.
    if (m_emitter) m_emitter->release();
    m_emitter = new Particle::CParticleEmitter(this);
    m_emitter->setup();

    const std::string startName =
        particleText(p.sound_same_time_play_filename, sizeof p.sound_same_time_play_filename);
    openSound(startName);
    m_startSound.clear();
    m_startLoop = 0;
    // The sound is opened in either case, but its name is kept here only when it plays once for
    // the whole system. With per-particle play the name stays empty, and playSound ignores an
    // empty name because openSound never stores one.
    if (!p.sound_same_time_play_play_per_particle) {
        m_startSound = startName;
        if (!startName.empty()) m_startLoop = p.sound_same_time_play_loop;
    }
    const std::string endName =
        particleText(p.sound_lost_time_play_filename, sizeof p.sound_lost_time_play_filename);
    openSound(endName);
    m_endSound.clear();
    m_endLoop = 0;
    if (!p.sound_lost_time_play_play_per_particle) {
        m_endSound = endName;
        if (!endName.empty()) m_endLoop = p.sound_lost_time_play_loop;
    }

    m_animationFrames.clear();
    const std::string animation = particleText(p.animation_filename, sizeof p.animation_filename);
    // A missing or empty animation file leaves the frame list empty and does not fail the set-up.
    if (!animation.empty()) {
        CFile file(animation);
        if (file.isOpened()) {
            const uint32_t size = file.load();
            const uint8_t* data = file.getLoadData();
            if (size > 0 && data)
                m_animationFrames =
                    readParticleAnimationText(std::string_view(reinterpret_cast<const char*>(data), size));
        }
    }

    // A texture count above the names: the missing names are empty, which
    // no texture can be made from.
    if (p.texture_count > 0 && static_cast<size_t>(p.texture_count) > names) return fail();
    fillTexturePool();
    // Resources are made for the whole list, not just for the chosen textures, because
    // rotateTextures can later bring in one that is waiting in the pool.
    for (int i = 0; i < p.texture_count; ++i)
        if (createTextureResources(i) < 0) return fail();

    // This must come before makeChildSlots, since it also releases the slot systems and empties
    // the children list; the other way round it would throw away the new children.
    releaseParticles();
    makeChildSlots();
    if (makeParticles() < 0) return fail();
    return 0;
}

void CParticle::releaseCollision()
{
    if (m_collision) m_collision->release();
    m_collision = nullptr;
}

void CParticle::fillTexturePool()
{
    const SParticleParameter& p = parameter();
    m_chosenTextures.clear();
    m_texturePool.clear();
    m_retiredTexture = -1;
    for (int i = 0; i < p.texture_count; ++i) m_texturePool.push_back(i);
    // Moves the last texture to the front, where it becomes the entry that new particles skip.
    // With 4 textures, 2 in use and no random choice, the pool 0 1 2 3 becomes 3 0 1 2, the chosen
    // list 3 0 and the remaining pool 1 2, so the first particles get texture 0.
    if (p.texture_use_count > 1 && !m_texturePool.empty()) {
        m_texturePool.push_front(m_texturePool.back());
        m_texturePool.pop_back();
    }
    // A use count of 0 or less uses one texture.
    const int uses = std::max(p.texture_use_count, 1);
    // Each pick moves an index from the pool to the chosen list, so an index sits in exactly one
    // of the two and is never chosen twice. The loop ends early when the use count exceeds the
    // pool.
    for (int n = 0; n < uses && !m_texturePool.empty(); ++n) {
        size_t i = 0;
        if (p.texture_random && m_texturePool.size() > 1)
            i = static_cast<size_t>(m_random.GetInt(0, static_cast<int>(m_texturePool.size()) - 1));
        m_chosenTextures.push_back(m_texturePool[i]);
        m_texturePool.erase(m_texturePool.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

int CParticle::pickTexture()
{
    if (m_chosenTextures.empty()) return -1;
    const SParticleParameter& p = parameter();
    // The use count as far as the chosen list holds textures.
    const int uses = std::min(std::max(p.texture_use_count, 1), static_cast<int>(m_chosenTextures.size()));
    if (p.texture_count == 1 || uses == 1) return m_chosenTextures.front();
    // Entry 0 is the texture being retired: new particles never take it.
    const int n = uses - 1;
    // With two textures in use there is a single candidate and no random number is spent. With
    // three, n is 2 and the draw takes entry 1 or 2.
    const int entry = n == 1 ? 1 : m_random.GetInt(1, n);
    return m_chosenTextures[static_cast<size_t>(entry)];
}

void CParticle::rotateTextures()
{
    // Holds an index only from the call that retired a texture until the next call.
    m_retiredTexture = -1;
    if (m_definition.textureNames.empty() || m_chosenTextures.empty()) return;
    // The front texture can go only when no particle object refers to it any more.
    const int first = m_chosenTextures.front();
    for (const Particle::CParticleObject* particle : m_particles)
        if (particle->getTexture() == first) return;
    // Returning the old texture first means the pool cannot be empty when the replacement is
    // taken, though a random pick may bring the same one back. Without random choice, chosen 3 0
    // with pool 1 2 becomes chosen 0 1 with pool 2 3: new particles now take texture 1 while 0
    // waits to be retired.
    m_texturePool.push_back(first);
    m_retiredTexture = first;
    m_chosenTextures.pop_front();
    size_t i = 0;
    if (parameter().texture_random && m_texturePool.size() > 1)
        i = static_cast<size_t>(m_random.GetInt(0, static_cast<int>(m_texturePool.size()) - 1));
    m_chosenTextures.push_back(m_texturePool[i]);
    m_texturePool.erase(m_texturePool.begin() + static_cast<std::ptrdiff_t>(i));
}

bool CParticle::isOnCreatingChain(const std::string& name) const
{
    // Walks from this system up through its creators. If A makes B and B's definition asks for A
    // again, the walk from B reaches A, finds the name, and createChild returns null, which ends
    // the recursion through setup.
    for (const CParticle* system = this; system; system = system->m_creator) {
        // A system of its own is known by its definition's name, a child by
        // the name it was made under.
        const std::string own = system->m_creator ? system->getName()
                                                  : particleText(system->parameter().particle_name,
                                                                 sizeof system->parameter().particle_name);
        if (own == name) return true;
    }
    return false;
}

int CParticle::makeChildSlots()
{
    for (int kind = 0; kind < kChildKinds; ++kind) {
        const SChildParticle& record = childRecord(parameter(), kind);
        SParticleDefinition& slot = m_slotDefinitions[kind];
        // Cleared even for a disabled record, so a repeated set-up keeps no child definition from
        // before.
        slot.clear();
        const std::string name = particleText(record.particle_name, sizeof record.particle_name);
        if (!record.enable || name.empty()) continue;
        slot = loadDefinition(name);
        // Only level 0 gets one system for the whole slot; for other levels just the definition is
        // kept. A name without a file yields the all-zero definition, whose is_use_particle is 0,
        // so no child is made. A child that fails its set-up leaves the slot null without failing
        // the parent.
        if (slot.parameter.is_use_particle && record.execute_particle_level == 0)
            m_slotSystems[kind] = createChild(slot);
    }
    return 0;
}

int CParticle::makeParticles()
{
    const auto& num = parameter().occur_particle_num;
    const int first = static_cast<int>(nonNegative(num.value));
    int count = first;
    // The count is drawn once per set-up and includes both ends: value 5 with random_range 12
    // gives 5 to 12 particles.
    if (num.use_random && num.value != num.random_range)
        count = pickInt(first, static_cast<int>(nonNegative(num.random_range)));
    m_particleCount = count;
    m_particles.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto* particle = new Particle::CParticleObject(this, i);
        // Stored before it is spawned, so that a particle whose spawn fails is still released
        // along with the others.
        m_particles.push_back(particle);
        if (particle->spawn() < 0) return -1;
    }
    return 0;
}

void CParticle::releaseParticles()
{
    for (Particle::CParticleObject* particle : m_particles) particle->release();
    m_particles.clear();
    for (CParticle*& slot : m_slotSystems) {
        if (!slot) continue;
        // Taken off the children list first, because that list holds no reference and would keep a
        // dangling pointer if the release destroys the child.
        removeChild(slot);
        slot->release();
        slot = nullptr;
    }
    // Children still listed here belong to someone else, so they are only detached from this frame
    // and not released.
    for (CParticle* child : m_children) child->setParent(nullptr);
    m_children.clear();
    for (Vurne::IParticleBatch* batch : m_batches) {
        if (!batch) continue;
        batch->Begin(1, 1);
        batch->End();
    }
}

CParticle* CParticle::createChild(const SParticleDefinition& definition)
{
    const std::string name =
        particleText(definition.parameter.particle_name, sizeof definition.parameter.particle_name);
    // A definition that names itself, directly or through a chain, would
    // make children without end.
    if (isOnCreatingChain(name)) return nullptr;
    auto* child = new CParticle(name, definition, this);
    // The mode is written straight into the child so that everything its setup builds already sees
    // it; the setters after setup hand the remaining settings down to the child's own children
    // too.
    child->m_3DMode = m_3DMode;
    if (child->setup() < 0) {
        child->release();
        return nullptr;
    }
    child->setParent(this);
    if (child->m_emitter) child->m_emitter->setParent(m_emitter);
    child->set3DMode(m_3DMode);
    child->setCamera(m_camera, m_cameraDistance, m_cameraFov);
    child->setTimeScale(m_timeScale);
    child->setDither(m_ditherEnable, m_ditherWidth, m_ditherHeight, m_ditherName);
    // The list takes no reference: the one from new goes to the caller, who must call removeChild
    // before giving it up.
    m_children.push_back(child);
    return child;
}

int CParticle::removeChild(CParticle* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return -1;
    // A child that has been framed under something else in the meantime keeps that parent.
    if (child->getParent() == this) child->setParent(nullptr);
    m_children.erase(it);
    return 0;
}

int CParticle::openSound(const std::string& name)
{
    // An empty or already opened name is a success with nothing to do, so a start and an end sound
    // from the same file are loaded once. setup ignores the -1 below, and the system then runs
    // without that sound.
    if (name.empty() || m_sounds.count(name)) return 0;
    CSound* sound = soundLoader ? soundLoader(name) : loadSound(name);
    if (!sound) return -1;
    sound->setType(kParticleSoundType);
    m_sounds.emplace(name, sound);
    return 0;
}

int CParticle::playSound(const std::string& name, int loop)
{
    const auto it = m_sounds.find(name);
    if (it == m_sounds.end()) return -1;
    if (loop) it->second->setLoop(-1, 0, 0);
    it->second->play();
    return 0;
}

void CParticle::releaseSounds()
{
    for (auto& [name, sound] : m_sounds) sound->release();
    m_sounds.clear();
}

float CParticle::pickFloat(float a, float b)
{
    // Equal ends return without touching the generator. Drawing here anyway would shift all later
    // random choices of a system with a given seed; pickInt follows the same rule.
    if (a == b) return a;
    return m_random.GetFloat(std::min(a, b), std::max(a, b));
}

int CParticle::pickInt(int a, int b)
{
    if (a == b) return a;
    return m_random.GetInt(std::min(a, b), std::max(a, b));
}

bool CParticle::coin()
{
    return m_random.GetInt(0, 1) != 0;
}

void CParticle::foldDuration(float life)
{
    // A negative value sticks: lives of 500 and 800 give 800, a life of -1 then makes it -1, and a
    // later 900 changes nothing until restart sets it back to 0.
    if (m_duration < 0.0f) return;
    if (life < 0.0f) {
        m_duration = -1.0f;
    } else {
        m_duration = std::max(m_duration, life);
    }
}

void CParticle::restart()
{
    m_active = 1;
    // The system stands still after a restart until play is called, which is why restart is always
    // paired with play where a slot is started.
    m_playing = 0;
    m_duration = 0.0f;
    for (Particle::CParticleObject* particle : m_particles) {
        particle->clearStarted();
        particle->spawn();
        foldDuration(particle->getLife());
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        m_children[i]->restart();
        // Read after the child's own restart, which has just worked out its duration anew.
        foldDuration(m_children[i]->getDuration());
    }
}

void CParticle::play()
{
    // Follows the same-time slot from system to system. Each next system is restarted first and
    // marked as playing on the next pass, since restart would clear that mark. Endless and
    // lost-time children are not started here but from advance.
    for (CParticle* system = this; system; system = system->m_slotSystems[kSameTime]) {
        system->m_playing = 1;
        system->playSound(system->m_startSound, system->m_startLoop);
        if (CParticle* next = system->m_slotSystems[kSameTime]) next->restart();
    }
}

void CParticle::stop()
{
    m_active = 0;
    m_playing = 0;
    for (CParticle* child : m_children) child->stop();
}

void CParticle::seek(float ms)
{
    CParticle* sameTime = m_slotSystems[kSameTime];
    if (!m_playing) {
        // The negative delay stores the jump until the system plays. After seek(200), a first
        // advance(16) brings the delay to -216 and so runs 216 ms at once. A negative ms works as
        // a real delay instead.
        m_delay = -ms;
        if (sameTime) sameTime->m_delay = -ms;
    }
    if (ms > 0.0f) {
        advance(ms);
        if (sameTime) sameTime->advance(ms);
    }
}

void CParticle::advanceChildren(float dt)
{
    // Worked out anew on each pass; a slot started later in the same step has to set it again.
    m_childrenAlive = 0;
    for (size_t i = 0; i < m_children.size(); ++i) {
        CParticle* child = m_children[i];
        child->advance(dt);
        if (child->isRunning()) m_childrenAlive = 1;
    }
}

int CParticle::advance(float dt)
{
    if (!m_active || !m_playing) {
        // Children are moved even when this system is halted or finished, because a lost-time
        // child does its running after its parent has no live particles left.
        advanceChildren(dt);
        return 0;
    }
    // A positive delay is used up first and only the excess is simulated: with 100 left,
    // advance(60) leaves 40 and returns, and the next advance(60) reaches -20 and runs 20 ms.
    // Neither particles nor children move while the delay lasts.
    if (std::fabs(m_delay) > kDelayEpsilon) {
        m_delay -= dt;
        if (m_delay > 0.0f) return 0;
        if (m_delay < 0.0f) {
            dt = -m_delay;
            m_delay = 0.0f;
        }
    }
    // Done before the endless and lost-time slots are started below, so that a fresh run gets its
    // time only from the call that starts it.
    advanceChildren(dt);

    // Set again by any particle that outlives this step. A system with no particles therefore
    // finishes on its first played step.
    m_active = 0;
    float smallestRemainder = 0.0f;
    bool haveRemainder = false;
    for (Particle::CParticleObject* particle : m_particles) {
        if (!particle->isAlive()) continue;
        particle->update(dt);
        if (particle->isAlive()) {
            m_active = 1;
            continue;
        }
        const float life = particle->getLife();
        const float over = particle->getAge() - life;
        if (life > 0.0f && over > 0.0f) {
            // How far a particle that died in this step is past its life, reduced to one life. Age
            // 1250 with life 1000 gives 250; age 1000 with life 300 is 700 over, which leaves 100.
            // The smallest one, here 100, becomes the head start of the lost-time child.
            const float r = std::fmod(over, life);
            if (!haveRemainder || r < smallestRemainder) smallestRemainder = r;
            haveRemainder = true;
        }
    }

    // Runs the endless child again whenever it has ended, and also gives it its first start. This
    // stops once the particles are gone, because later calls leave through the early return at the
    // top.
    if (CParticle* endless = m_slotSystems[kEndless]; endless && !endless->isRunning()) {
        endless->restart();
        endless->play();
        endless->advance(dt);
        if (endless->isRunning()) m_childrenAlive = 1;
    }
    rotateTextures();
    // Happens once per run: with m_active at 0 the next call does not get this far until a
    // restart.
    if (!m_active) finishRun(smallestRemainder);
    // dt may have been cut down by the delay above, so time spent waiting is not counted.
    m_elapsedTime += dt;
    return 0;
}

// The frame in which the last particle died: the end sound, and the
// lost-time child starts with the time its first particle is already past.
void CParticle::finishRun(float remainder)
{
    playSound(m_endSound, m_endLoop);
    CParticle* lost = m_slotSystems[kLostTime];
    if (!lost) return;
    lost->restart();
    lost->play();
    if (remainder > 0.0f) lost->advance(remainder);
    // advanceChildren has already run for this step, so without this line isRunning would report
    // false until the next advance although the child has just started.
    if (lost->isRunning()) m_childrenAlive = 1;
}

void CParticle::setAlpha(float alpha)
{
    // The value replaces the child's own instead of being multiplied with it; colour, time scale
    // and mode are handed down the same way.
    m_alpha = alpha;
    for (CParticle* child : m_children) child->setAlpha(alpha);
}

void CParticle::setColor(const Vector3D& colour)
{
    m_colour = colour;
    for (CParticle* child : m_children) child->setColor(colour);
}

void CParticle::setTimeScale(float scale)
{
    m_timeScale = scale;
    for (CParticle* child : m_children) child->setTimeScale(scale);
}

void CParticle::set3DMode(int mode)
{
    m_3DMode = mode;
    for (CParticle* child : m_children) child->set3DMode(mode);
}

void CParticle::setTask(CTask* task)
{
    CRenderingTaskObject::setTask(task);
    for (CParticle* child : m_children) child->setTask(task);
}

float CParticle::targetHeight()
{
    // The base class is named on purpose: getSize of this class returns an empty size, which would
    // keep both scales at 1.
    return CRenderingTaskObject::getSize().y;
}

void CParticle::setCamera(Vurne::ICamera* camera, float distance, float fov)
{
    // The new camera is referenced before the old one is released, so that passing the camera
    // already held cannot destroy it in between.
    if (camera) camera->AddRef();
    if (m_camera) m_camera->Release();
    m_camera = camera;
    m_cameraDistance = distance;
    m_cameraFov = fov;
    m_2DScale = {1.0f, 1.0f, 1.0f};
    m_particleScale = {1.0f, 1.0f, 1.0f};
    const float height = targetHeight();
    // A target without height has no pixels to measure by: scale 1.
    if (height > 0.0f) {
        const float defaultHeight = 2.0f * kDefaultDistance * std::tan(kEighthPi);
        // Only a perspective camera at a positive distance changes the particle scale. The default
        // view is about 424 units high; with distance 1024 and 45 degrees it is about 848, so
        // particles are scaled by 2, and on a target 720 pixels high one pixel is about 1.18
        // units.
        if (camera && distance > 0.0f && !camera->IsOrthographic()) {
            const float f = fov > 0.0f ? fov : camera->GetFov();
            const float h = 2.0f * distance * std::tan(f * kHalfDegreeInRadians);
            const float particleScale = h / defaultHeight;
            m_particleScale = {particleScale, particleScale, particleScale};
            m_2DScale = Vector3D(1.0f, 1.0f, 1.0f) * (h / height);
        } else {
            m_2DScale = Vector3D(1.0f, 1.0f, 1.0f) * (defaultHeight / height);
        }
    }
    for (CParticle* child : m_children) child->setCamera(camera, distance, fov);
}

Vector3D CParticle::getScale()
{
    return m_3DMode ? Vector3D(1.0f, 1.0f, 1.0f) : m_2DScale;
}

Vector3D CParticle::getParticleScale() const
{
    return m_3DMode ? Vector3D(1.0f, 1.0f, 1.0f) : m_particleScale;
}

int CParticle::updateWorldMatrix()
{
    // Starts from the untouched transform each time, so the scaling below does not build up over
    // repeated calls.
    localMatrix = m_transform;
    if (!m_3DMode) {
        // Elements 12 to 14 are the translation, given in pixels in 2D mode and turned into world
        // units here; rotation and size stay as they are.
        localMatrix[12] *= m_2DScale.x;
        localMatrix[13] *= m_2DScale.y;
        localMatrix[14] *= m_2DScale.z;
    }
    CFrame* parent = getParent();
    if (!parent) {
        worldMatrix = localMatrix;
    } else {
        worldMatrix = localMatrix * parent->getWorldMatrix();
        const Vector3D p = parent->getWorldMatrix().GetPosition();
        Vector3D s(1.0f, 1.0f, 1.0f);
        if (!m_3DMode) {
            // A parent scale component of 0 leaves that axis unscaled.
            const Vector3D own = getScale();
            const Vector3D theirs = parent->getScale();
            auto ratio = [](float a, float b) { return b != 0.0f ? a / b : 1.0f; };
            s = {ratio(own.x, theirs.x), ratio(own.y, theirs.y), ratio(own.z, theirs.z)};
        }
        // Re-expresses the parent's position in this system's units and shifts by the difference.
        // With the parent at x = 100, its scale 1 and this one's 0.5, the position becomes 50 and
        // the result moves by -50. Equal scales and 3D mode give no shift.
        const Vector3D moved(p.x * s.x, p.y * s.y, p.z * s.z);
        worldMatrix *= Vurne::Matrix4x4::Translation(moved - p);
    }
    // Comes last because children build their matrices from this worldMatrix.
    updateChildren();
    return 0;
}

}  // namespace Vaskel
