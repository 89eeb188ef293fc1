#pragma once
// CParticleObject: one particle of a system's fixed pool. It is reborn
// (spawned again) at each life end until its lives are used up, then stays
// dead until the system restarts. It holds its clock and life, its texture,
// its per-particle sounds and child systems, its behaviours (spin, orbit,
// size, colour, motion and animation), its trail and its matrix, and writes its quad or trail strip into the
// batch of its texture. Times are ms of the particle clock; positions are in the system's space.
#include <list>
#include <string>

#include "App/CFrame.h"
#include "Particle/CAnime.h"
#include "Particle/CColor.h"
#include "Particle/CGlobalRotate.h"
#include "Particle/CLocalRotate.h"
#include "Particle/CMove.h"
#include "Particle/CScale.h"
#include "Particle/SParticleTrailPoint.h"
#include "Tween/CLinearTimeline.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CFile;
class CParticle;

namespace Particle {

class CParticleObject : public CFrame {
public:
    CParticleObject(CParticle* system, int index);
    ~CParticleObject() override;

    // Starts a life; 0.
    int spawn();
    // Advances by dt ms: -1 when the particle is dead, else 0.
    int update(float dt);
    // The behaviours' share of one step; -1 when the particle vanished.
    int stepBehaviours(float dt);
    int updateWorldMatrix() override;
    // Writes the particle into its texture's batch: -1 when dead, else 0
    // (nothing written before its start or without a texture).
    int writeDrawData();
    // The emitter's result: the particle is placed there.
    void setEmitPosition(const Vurne::Vector3D& point);
    // The frame parent's scale.
    Vurne::Vector3D getScale() override;

    // The particle's state record (fixed size, every value after its check
    // word): 1 when written or read whole, else 0. Load reads over the state
    // that spawn gave the particle; values read before a failure stay, and
    // the stream always ends at the record's end.
    int save(CFile& file);
    int load(CFile& file);
    static constexpr uint32_t kRecordSize = 1456;

    int getIndex() const { return m_index; }
    int isAlive() const { return m_alive; }
    int isStarted() const { return m_started; }
    void clearStarted() { m_started = 0; }
    float getAge() const { return m_age; }
    float getLife() const { return m_life; }
    int getLivesDone() const { return m_livesDone; }
    float getStartWait() const { return m_startWait; }
    int getTexture() const { return m_texture; }
    const Vurne::Vector3D& getPosition() const { return m_position; }
    const std::list<SParticleTrailPoint>& trail() const { return m_trail; }
    // Spin about x, y and z (0, 1, 2).
    const CLocalRotate& rotation(int axis) const { return m_rotate[axis]; }
    const CGlobalRotate& orbit() const { return m_orbit; }
    const CScale& scale() const { return m_scale; }
    const CColor& color() const { return m_color; }
    const CMove& motion() const { return m_move; }
    const CAnime& animation() const { return m_anime; }
    const float* sourceRect() const { return m_sourceRect; }
    CParticle* childSystem(int kind) const { return m_children[kind]; }

private:
    // Calls visitor.field(value) for each value of the state record in its
    // order; stops when a call gives false.
    template <class Visitor>
    void visitRecordFields(Visitor& visitor);
    // Restored indices that would reach outside the list or the frames are
    // held inside them.
    void holdRestoredIndices();
    void setupSourceRect(Vurne::Vector2D& textureSize);
    void setupBehaviours(const Vurne::Vector2D& textureSize);
    float nextSubStep(float remaining) const;
    void faceTheMotion();
    void setupChildren();
    void recordTrailPoint();
    void rebuildTrailCurves();
    void writeQuad();
    void writeTrail();

    CParticle* m_system;
    int m_index;
    int m_alive = 0;
    int m_started = 0;
    float m_age = 0.0f;
    float m_life = 0.0f;
    int m_livesLimit = 0;
    int m_livesDone = 0;
    float m_startWait = 0.0f;
    std::string m_startSound;
    int m_startLoop = 0;
    std::string m_endSound;
    int m_endLoop = 0;
    int m_texture = -1;
    std::list<SParticleTrailPoint> m_trail;
    int m_trailNarrows = 0;
    int m_trailFades = 0;
    int m_trailFollowsLife = 0;
    CLocalRotate m_rotate[3];  // x, y, z
    int m_faceMotion = 0;
    CGlobalRotate m_orbit;
    CScale m_scale;
    CColor m_color;
    CMove m_move;
    CAnime m_anime;
    Vurne::Vector3D m_emitPoint;
    Vurne::Vector3D m_position;
    Vurne::Vector3D m_previousPosition;
    int m_captureEmitter = 1;
    Vurne::Vector3D m_emitterOffset;
    float m_sourceRect[4] = {};
    CTimedNouniformSpline<Vurne::Vector3D> m_trailPosition;
    CLinearTimeline<Vurne::Vector3D> m_trailWidth;
    CLinearTimeline<Vurne::Vector3D> m_trailColour;
    CLinearTimeline<float> m_trailAlpha;
    CParticle* m_children[3] = {};
    int m_inherit[3] = {};
};

}  // namespace Particle
}  // namespace Vaskel
