#pragma once
// CParticle: one running particle system. It holds a copy of its
// definition, a fixed pool of particle objects placed by one emitter, one
// texture with a quad batch, a device state and a constant-buffer set per
// texture name, the sounds and child systems that go with it, and its own
// random generator. The owner advances it by the elapsed milliseconds of the
// particle clock each frame, then lets it prepare and draw: directly in 2D
// mode, through the scene of its render target in 3D mode.
//
// Ownership: the system owns its particles, emitter, collision, sounds, the three
// child systems of its slots and its texture resources; per-particle child
// systems belong to their particle. Every child system is listed in the
// children list (not counted) and framed under this system.
//
// The static part hands out particle definitions, loaded from
// "media/particle/NAME.particle" once and then kept in the engine-wide
// cache.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "App/CRenderingTaskObject.h"
#include "Particle/SParticleAnimationFrame.h"
#include "Particle/SParticleDefinition.h"
#include "Vurne/CRandom.h"
#include "Vurne/ColorF.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector3D.h"

namespace Vurne {
class ICamera;
class IConstantBufferSet;
class IDeviceState;
class IParticleBatch;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CFile;
class CFont;
class CSound;
class CTask;

namespace Particle {
class CParticleCollision;
class CParticleEmitter;
class CParticleObject;
}  // namespace Particle

// The variant of the particle program for a batch colour mode and a blend mode.
int particleShaderVariant(int colourMode, int blendMode);
// A float clamped to 0..1 (NaN gives 0).
float clamp01(float value);

class CParticle : public CRenderingTaskObject {
public:
    // Reads a whole file into bytes; false when it cannot be opened or read.
    using FileReader = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes)>;
    // Gives the seed of a new system; null: the core's system time times the
    // object's address. Tests fix it here.
    using SeedSource = uint32_t (*)(const CParticle& system);
    // Opens a sound as a static (decoded) sound; null: the sound factory.
    // Tests put a recording sound here.
    using SoundLoader = CSound* (*)(const std::string& name);

    static SeedSource seedSource;
    static SoundLoader soundLoader;

    // The three kinds of child system, in the order of the record.
    enum EChildKind { kSameTime = 0, kEndless = 1, kLostTime = 2, kChildKinds = 3 };
    // The set-up refuses systems that need this many vertices or more, so
    // 16-bit vertex indices suffice.
    static constexpr int64_t kVertexLimit = 65535;
    // The child record of a kind: same_time, endress or lost_time_make_particle.
    static const SChildParticle& childRecord(const SParticleParameter& parameter, int kind);

    // The definition of a name: its cache entry, which stays valid until the
    // soft reset, or the all-zero definition when there is none (an empty
    // name, a missing or unreadable file); failures are not cached, so the
    // next call tries the file again. A file is cached under the
    // particle_name its record holds; when that differs from the name asked
    // for, the name asked for gets an all-zero entry of its own.
    static const SParticleDefinition& loadDefinition(const std::string& name);
    // The same with the files read by read (tests count and supply them).
    static const SParticleDefinition& loadDefinition(const std::string& name, const FileReader& read);

    // Empties list, then fills it: with an empty name, the names of all
    // cached definitions; otherwise the definition names that the file map
    // lists under that name (nothing when there is no such entry).
    static void collectNameList(const std::string& name, std::vector<std::string>& list);
    // Empties list, then fills it with the file map's keys in key order.
    static void collectFileList(std::vector<std::string>& list);

    // A new system made from definition and set up, or null when the set-up
    // fails. The caller holds the one reference.
    static CParticle* createParticle(const std::string& name, const SParticleDefinition& definition);

    // creator: the system that makes this one as its child (null for a
    // system of its own); it is how a definition that names itself is found.
    CParticle(const std::string& name, const SParticleDefinition& definition, CParticle* creator = nullptr);
    ~CParticle() override;

    // Builds everything from the definition: 0, or -1 (the system is then
    // left without emitter, sounds and texture resources).
    int setup();
    // One frame of simulation by dt ms of the particle clock; 0.
    int advance(float dt);
    // Runs a system that has not been played ms into its life.
    void seek(float ms);
    void restart();
    void play();
    void stop();

    void setAlpha(float alpha);
    float getAlpha() const { return m_alpha; }
    void setColor(const Vurne::Vector3D& colour);
    const Vurne::Vector3D& getColor() const { return m_colour; }
    void setTimeScale(float scale);
    void set3DMode(int mode);
    void setTask(CTask* task) override;
    // Holds camera (null: none) for the 2D path and sets the two scales.
    void setCamera(Vurne::ICamera* camera, float distance, float fov);
    Vurne::ICamera* camera() const { return m_camera; }
    void setDither(int enable, int width, int height, const std::string& textureName);
    void setTransform(const Vurne::Matrix4x4& transform) { m_transform = transform; }

    // (1, 1, 1) in 3D mode, else world units per pixel.
    Vurne::Vector3D getScale() override;
    // (1, 1, 1) in 3D mode, else the scale of emitter positions and sizes.
    Vurne::Vector3D getParticleScale() const;
    // A particle system has no size of its own.
    Vurne::Vector2D getSize() override { return {}; }

    // A set-up child system framed under this one, or null.
    CParticle* createChild(const SParticleDefinition& definition);
    // Detaches child and drops it from the children list: 0, or -1 when it
    // is not a child of this system.
    int removeChild(CParticle* child);

    int openSound(const std::string& name);
    int playSound(const std::string& name, int loop);
    void releaseSounds();

    // Texture index for a new particle; -1 when no texture is in use.
    int pickTexture();
    // The pool name of the glyph font.
    std::string makeFontName() const;

    int updateWorldMatrix() override;
    bool is3DObject() override { return m_3DMode != 0; }
    int prepareRender() override;
    int render() override;
    int submitToScene(CScene* scene) override;

    // The system's state record: its flags, alpha, clocks and colour, every
    // particle object and every child system. 1 when written or read whole,
    // else 0. Load rebuilds the particle objects (spawned, then overwritten
    // by their records); the children must already exist, as many as saved.
    // A failed load keeps what it read and leaves the stream at the
    // record's end.
    int save(CFile& file);
    int load(CFile& file);
    // The most particle objects the definition asks for (the batches hold
    // this many).
    int64_t particleBudget() const;

    // Random draws of the system, its emitter and its particles: a when the
    // ends are equal, else uniform between the smaller and the larger end.
    float pickFloat(float a, float b);
    int pickInt(int a, int b);
    // Heads (true) when GetInt(0, 1) is 1.
    bool coin();
    Vurne::CRandom& random() { return m_random; }

    const SParticleParameter& parameter() const { return m_definition.parameter; }
    const SParticleDefinition& definition() const { return m_definition; }
    int isActive() const { return m_active; }
    int isPlaying() const { return m_playing; }
    // Active and playing, or a child still running.
    bool isRunning() const { return (m_active && m_playing) || m_childrenAlive; }
    int get3DMode() const { return m_3DMode; }
    float getDelay() const { return m_delay; }
    void setDelay(float delay) { m_delay = delay; }
    float getDuration() const { return m_duration; }
    float getElapsedTime() const { return m_elapsedTime; }
    int trailPoints() const { return m_trailPoints; }
    float trailTime() const { return m_trailTime; }
    const Vurne::Matrix4x4& billboardMatrix() const { return m_billboardMatrix; }
    Particle::CParticleEmitter* emitter() const { return m_emitter; }
    Particle::CParticleCollision* collision() const { return m_collision; }
    const std::vector<Particle::CParticleObject*>& particles() const { return m_particles; }
    // The number of particle objects the last set-up decided on.
    int particleCount() const { return m_particleCount; }
    const std::vector<CParticle*>& children() const { return m_children; }
    CParticle* slotSystem(EChildKind kind) const { return m_slotSystems[kind]; }
    const SParticleDefinition& slotDefinition(EChildKind kind) const { return m_slotDefinitions[kind]; }
    const std::deque<int>& chosenTextures() const { return m_chosenTextures; }
    const std::deque<int>& texturePool() const { return m_texturePool; }
    int retiredTexture() const { return m_retiredTexture; }
    const std::vector<SParticleAnimationFrame>& animationFrames() const { return m_animationFrames; }
    CFont* font() const { return m_font; }
    const std::map<std::string, CSound*>& sounds() const { return m_sounds; }
    // The resources of texture i (null outside the list or before set-up).
    Vurne::ITexture* texture(int i) const;
    Vurne::IParticleBatch* batch(int i) const;
    Vurne::IDeviceState* deviceState(int i) const;
    Vurne::IConstantBufferSet* constantSet(int i) const;
    // True when texture name i names a glyph ("font:X").
    bool isGlyphTexture(int i) const;
    // The UTF-16 code of glyph texture i, or 0 when it names none.
    uint16_t glyphCode(int i) const;

private:
    uint32_t defaultSeed() const;
    void applyDefaultCamera();
    // The height in pixels that the 2D scale divides by.
    float targetHeight();
    void acquireFont();
    void fillTexturePool();
    int makeChildSlots();
    int makeParticles();
    void releaseParticles();
    void releaseCollision();
    void releaseTextureResources();
    void releaseTextureResources(int i);
    int createTextureResources(int i);
    Vurne::ITexture* loadTextureOf(int i);
    void rotateTextures();
    void foldDuration(float life);
    bool isOnCreatingChain(const std::string& name) const;
    // The record field by field, straight on the stream; save runs it over
    // the record's bytes in memory.
    bool saveRecord(CFile& file);
    bool saveFields(CFile& file);
    bool loadFields(CFile& file);
    bool loadObjects(CFile& file, uint32_t endPosition);
    bool loadChildren(CFile& file);
    void advanceChildren(float dt);
    void finishRun(float remainder);
    Vurne::Matrix4x4 makeBillboard(Vurne::ICamera* camera) const;
    void applyDitherTo(int i, Vurne::ITexture* pattern);

    CParticle* m_creator;
    int m_3DMode = 1;
    int m_active = 1;
    int m_playing = 0;
    int m_childrenAlive = 0;
    Vurne::CRandom m_random;
    uint32_t m_seed = 0;
    SParticleDefinition m_definition;
    std::vector<Vurne::ITexture*> m_textures;
    std::vector<Vurne::IParticleBatch*> m_batches;
    std::vector<Vurne::IDeviceState*> m_states;
    std::vector<Vurne::IConstantBufferSet*> m_constantSets;
    std::deque<int> m_chosenTextures;
    std::deque<int> m_texturePool;
    int m_retiredTexture = -1;
    Vurne::Matrix4x4 m_transform;
    float m_alpha = 1.0f;
    Vurne::Vector3D m_colour{1.0f, 1.0f, 1.0f};
    int m_particleCount = 0;
    std::vector<Particle::CParticleObject*> m_particles;
    float m_elapsedTime = 0.0f;
    Particle::CParticleCollision* m_collision = nullptr;
    Particle::CParticleEmitter* m_emitter = nullptr;
    int m_billboard = 1;
    Vurne::Matrix4x4 m_billboardMatrix;
    std::map<std::string, CSound*> m_sounds;
    std::string m_startSound;
    int m_startLoop = 0;
    std::string m_endSound;
    int m_endLoop = 0;
    Vurne::ICamera* m_camera = nullptr;
    float m_cameraDistance = 512.0f;  // of the last setCamera, for children made later
    float m_cameraFov = 45.0f;
    Vurne::Vector3D m_2DScale{1.0f, 1.0f, 1.0f};
    Vurne::Vector3D m_particleScale{1.0f, 1.0f, 1.0f};
    float m_timeScale = 1.0f;
    std::vector<CParticle*> m_children;
    SParticleDefinition m_slotDefinitions[kChildKinds];
    CParticle* m_slotSystems[kChildKinds] = {};
    float m_delay = 0.0f;
    float m_trailTime = 500.0f;
    int m_trailPoints = 0;
    CFont* m_font = nullptr;
    int m_ditherEnable = 0;
    int m_ditherWidth = 0;
    int m_ditherHeight = 0;
    std::string m_ditherName;
    float m_duration = 0.0f;
    std::vector<SParticleAnimationFrame> m_animationFrames;
    float m_aspect = 1.0f;  // of the last draw, kept for a target without height
};

}  // namespace Vaskel
