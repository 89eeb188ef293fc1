/*
 * Runs one particle through its lives and writes its geometry. spawn draws the random values of a
 * life and places the particle; update counts down the start delay, advances motion, spin, size
 * and colour in sub-steps, and calls spawn again when a life ends and more are allowed.
 * updateWorldMatrix then builds the local matrix and records the trail, and writeDrawData reads
 * both, so the matrix must be updated after update and before drawing. Child systems are started
 * at birth, kept running during life or started at death, each advanced by the time already
 * passed.
 */
#include "Particle/CParticleObject.h"

#include <algorithm>
#include <cmath>

#include "Particle/CParticle.h"
#include "Particle/CParticleCollision.h"
#include "Particle/CParticleEmitter.h"
#include "Particle/ParticleFields.h"
#include "Particle/TouchMode.h"
#include "Text/CFont.h"
#include "Vurne/IParticleBatch.h"
#include "Vurne/ITexture.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector2D;
using Vurne::Vector3D;
using Vurne::Vector4D;

// A colour channel 0..1 as a byte, saturated first so that values above 1
// or below 0 (and NaN) cannot wrap.
uint8_t channelByte(float value)
{
    // The conversion cuts the fraction off: 0.5 gives 127, and only a full 1.0 gives 255.
    return static_cast<uint8_t>(clamp01(value) * 255.0f);
}

// One 10-frame slice (ms): the longest sub-step while collision is on.
constexpr float kCollisionSubStep = 166.66667f;
// Sub-steps per frame before the rest of the frame is taken at once.
constexpr int kMaxSubSteps = 1024;
constexpr float kDegreesPerRadian = 57.29578f;

Vector3D divideSafely(const Vector3D& a, const Vector3D& b)
{
    // A zero divisor yields the factor 1, so the offset scaled by this result stays unchanged on
    // that axis.
    auto part = [](float x, float y) { return y != 0.0f ? x / y : 1.0f; };
    return {part(a.x, b.x), part(a.y, b.y), part(a.z, b.z)};
}

Vector3D multiply(const Vector3D& a, const Vector3D& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

}  // namespace

CParticleObject::CParticleObject(CParticle* system, int index)
    : CFrame({}, system), m_system(system), m_index(index)
{
}

CParticleObject::~CParticleObject()
{
    for (CParticle*& child : m_children) {
        if (!child) continue;
        // The system is told first, while this object's reference to the child is still held.
        m_system->removeChild(child);
        child->release();
        child = nullptr;
    }
}

Vector3D CParticleObject::getScale()
{
    CFrame* parent = getParent();
    return parent ? parent->getScale() : Vector3D(1.0f, 1.0f, 1.0f);
}

void CParticleObject::setEmitPosition(const Vector3D& point)
{
    // All positions are set together, so the jump to the birth point does not count as movement.
    m_emitPoint = point;
    m_position = point;
    m_previousPosition = point;
    m_move.placeAt(point);
}

int CParticleObject::spawn()
{
    const SParticleParameter& p = m_system->parameter();
    // Makes the next updateWorldMatrix take the emitter's offset again for this life.
    m_captureEmitter = 1;
    m_texture = m_system->pickTexture();
    // Trail times are ages, and the age restarts at 0 below; old points would have later times
    // than new ones.
    m_trail.clear();
    m_trailNarrows = p.polyline_shulink_tail_enable;
    m_trailFades = p.polyline_fade_tail_enable;
    m_trailFollowsLife = p.polyline_sync_life_time;

    m_alive = 1;
    m_age = 0.0f;
    // A life of -1 means no end by age: update compares ages only with a life above 0.
    m_life = -1.0f;
    if (p.occur_use_particle_age) {
        const auto& age = p.occur_particle_age;
        m_life = age.use_random ? m_system->pickFloat(static_cast<float>(age.value),
                                                      static_cast<float>(age.random_range))
                                : static_cast<float>(age.value);
    }
    // Both -1 and a count of 0 mean unlimited lives, since update tests for a limit of 0 or less.
    m_livesLimit = p.occur_patturn ? -1 : p.occur_count;

    // Runs only before the particle has first started. Later lives reach spawn from update with
    // m_started set, so they begin without a delay and keep the life counter.
    if (!m_started) {
        m_livesDone = 0;
        m_startWait = static_cast<float>(p.occur_suspend_time);
        if (p.occur_use_delay) {
            const auto& delay = p.occur_delay;
            float wait = delay.use_random ? m_system->pickFloat(static_cast<float>(delay.value),
                                                                static_cast<float>(delay.random_range))
                                          : static_cast<float>(delay.value);
            // Order 0 staggers the starts by index: with a delay of 100, particle 0 waits 100 and
            // particle 2 waits 300, plus the common suspend time.
            if (p.occur_delay_order == 0) wait *= static_cast<float>(m_index + 1);
            m_startWait += wait;
        }
        const bool startPerParticle = p.sound_same_time_play_play_per_particle != 0;
        m_startSound = startPerParticle ? particleText(p.sound_same_time_play_filename,
                                                       sizeof p.sound_same_time_play_filename)
                                        : std::string();
        m_startLoop = startPerParticle ? p.sound_same_time_play_loop : 0;
        const bool endPerParticle = p.sound_lost_time_play_play_per_particle != 0;
        m_endSound = endPerParticle ? particleText(p.sound_lost_time_play_filename,
                                                   sizeof p.sound_lost_time_play_filename)
                                    : std::string();
        m_endLoop = endPerParticle ? p.sound_lost_time_play_loop : 0;
    }

    if (CParticleEmitter* emitter = m_system->emitter()) emitter->emit(*this);

    // An emitter without a shape stores nothing, so the motion would still be where the last life
    // ended. This returns it to the emit point in that case too.
    m_move.placeAt(m_emitPoint);

    // The texture's size is known before the behaviours: a size relative to
    // the texture needs it. It draws nothing from the generator.
    Vector2D textureSize;
    setupSourceRect(textureSize);
    setupBehaviours(textureSize);
    m_anime.sourceRect(m_sourceRect);
    setupChildren();

    // The orbit is an offset on top of the motion, so both must be set up first. Equal current and
    // previous positions mean no movement yet.
    m_position = m_move.position + m_orbit.orbitOffset();
    m_previousPosition = m_position;
    return 0;
}

// The behaviours in the order of their random draws: spin x, y, z, orbit,
// size, motion, colour, the motion's direction, animation.
void CParticleObject::setupBehaviours(const Vector2D& textureSize)
{
    const SParticleParameter& p = m_system->parameter();
    m_rotate[0].setup(*m_system, p.rotate_x, m_life);
    m_rotate[1].setup(*m_system, p.rotate_y, m_life);
    m_rotate[2].setup(*m_system, p.rotate_z, m_life);
    // With type 1 the z angle follows the movement: faceTheMotion overwrites what the z spin
    // computed.
    m_faceMotion = p.rotate_z.type == 1 ? 1 : 0;
    const int count = m_system->particleCount();
    m_orbit.setup(*m_system, m_life, m_index, count);
    m_scale.setup(*m_system, textureSize, m_life);
    m_move.setup(*m_system, m_life);
    m_color.setup(*m_system, m_life);
    m_move.setupDirection(*m_system, m_index, count);
    m_anime.setup(*m_system);
}

void CParticleObject::setupSourceRect(Vector2D& textureSize)
{
    // Cleared first because a new life may pick another texture, or none. With no texture or no
    // font the rectangle stays zero and textureSize is left as the caller passed it.
    std::fill(std::begin(m_sourceRect), std::end(m_sourceRect), 0.0f);
    if (m_texture < 0) return;
    if (m_system->isGlyphTexture(m_texture)) {
        CFont* font = m_system->font();
        if (!font) return;
        const SGlyphInfo glyph = font->getGlyph(m_system->glyphCode(m_texture), 0);
        m_sourceRect[0] = static_cast<float>(glyph.x);
        m_sourceRect[1] = static_cast<float>(glyph.y);
        m_sourceRect[2] = static_cast<float>(glyph.width);
        m_sourceRect[3] = static_cast<float>(glyph.height);
    } else if (Vurne::ITexture* texture = m_system->texture(m_texture)) {
        const int32_t* size = texture->GetSize();
        m_sourceRect[2] = static_cast<float>(size[0]);
        m_sourceRect[3] = static_cast<float>(size[1]);
    }
    textureSize = {m_sourceRect[2], m_sourceRect[3]};
}

void CParticleObject::setupChildren()
{
    const SParticleParameter& p = m_system->parameter();
    for (int kind = 0; kind < CParticle::kChildKinds; ++kind) {
        const SChildParticle& record = CParticle::childRecord(p, kind);
        if (!record.enable || record.execute_particle_level == 0) continue;
        CParticle*& child = m_children[kind];
        // A child made in an earlier life is kept and used again; only its delay and its emitter's
        // parent are set anew.
        if (!child)
            child = m_system->createChild(m_system->slotDefinition(static_cast<CParticle::EChildKind>(kind)));
        if (!child) continue;
        const auto& delay = record.delay;
        child->setDelay(delay.use_random ? m_system->pickFloat(static_cast<float>(delay.value),
                                                               static_cast<float>(delay.random_range))
                                         : static_cast<float>(delay.value));
        m_inherit[kind] = record.is_inherit;
        if (CParticleEmitter* childEmitter = child->emitter()) {
            // An inheriting child hangs its emitter under this particle and moves with it.
            // Otherwise it hangs under the system's emitter.
            CFrame* anchor = record.is_inherit ? static_cast<CFrame*>(this) : m_system->emitter();
            childEmitter->setParent(anchor);
        }
    }
}

int CParticleObject::update(float dt)
{
    if (!m_alive) return -1;
    if (!m_started) {
        m_startWait -= dt;
        // The start needs the wait to fall below 0, not just reach it. The overshoot becomes the
        // first step: a wait of 30 and a dt of 50 leave 20.
        if (!(m_startWait < 0.0f)) return 0;
        m_started = 1;
        dt = -m_startWait;
        // With unlimited lives, whole lives inside the overshoot are skipped: a life of 1000 and
        // an overshoot of 2500 start the particle at 500.
        if (m_life > 0.0f && m_livesLimit <= 0) dt = std::fmod(dt, m_life);
        m_startWait = 0.0f;
        m_system->playSound(m_startSound, m_startLoop);
        if (CParticle* child = m_children[CParticle::kSameTime]) {
            child->play();
            // The child started in the past by the same overshoot, so it gets the same time.
            child->advance(dt);
        }
    }

    m_age += dt;
    // Taken before the steps, so the difference faceTheMotion uses covers the whole frame.
    m_previousPosition = m_move.position + m_orbit.orbitOffset();
    // A negative result means a collider made the particle vanish. This way out plays no end sound
    // and starts no kLostTime child; those belong to a death by age.
    if (dt > 0.0f && stepBehaviours(dt) < 0) {
        m_alive = 0;
        return -1;
    }

    if (CParticle* child = m_children[CParticle::kEndless]; child && !child->isRunning()) {
        child->restart();
        child->play();
        // A child without a known positive duration takes the whole step:
        // the remainder by 0 would give it a NaN clock.
        const float duration = child->getDuration();
        child->advance(duration > 0.0f ? std::fmod(dt, duration) : dt);
    }

    if (m_life > 0.0f && m_age >= m_life) {
        ++m_livesDone;
        if (m_livesLimit <= 0 || m_livesDone < m_livesLimit) {
            // The remainder has to be computed before spawn, which resets the age and may draw a
            // new life. An age of 2300 with a life of 1000 counts as one finished life and gives
            // the next one 300. If a random new life is shorter than that, the nested update ends
            // it too; the remainder shrinks with each call.
            const float remainder = std::fmod(m_age, m_life);
            spawn();
            update(remainder);
        } else {
            // This call still returns 0; the next update, like writeDrawData, returns -1 for the
            // dead particle.
            m_alive = 0;
            m_system->playSound(m_endSound, m_endLoop);
            if (CParticle* child = m_children[CParticle::kLostTime]) {
                child->restart();
                child->play();
                // The child receives the time since the death, kept below one life. The life is
                // above 0 here, so the remainder is defined.
                child->advance(std::fmod(m_age - m_life, m_life));
            }
        }
    }
    return 0;
}

// The sub-step: at most one 10-frame slice while collision is on (so no
// particle passes through a collider in one jump), and never past the next
// period boundary of a spin or of the orbit.
float CParticleObject::nextSubStep(float remaining) const
{
    float step = remaining;
    const CParticleCollision* collision = m_system->collision();
    if (collision && collision->isEnabled() && step > kCollisionSubStep) step = kCollisionSubStep;
    auto limit = [&step](float toPeriod) {
        // A time of 0 or less sets no limit, which also keeps the step from becoming 0 and
        // stalling the loop. With 500 remaining, collision on and a spin boundary 40 away, the
        // step is 40.
        if (toPeriod > 0.0f && toPeriod < step) step = toPeriod;
    };
    for (const CLocalRotate& rotate : m_rotate) limit(rotate.timeToPeriod());
    for (int axis = 0; axis < 3; ++axis) limit(m_orbit.timeToPeriod(axis));
    return step;
}

int CParticleObject::stepBehaviours(float dt)
{
    CParticleCollision* collision = m_system->collision();
    float remaining = dt;
    // Stops at a tiny remainder instead of exact zero, since repeated subtraction can leave a
    // rounding residue.
    for (int steps = 0; remaining > kTinyTime; ++steps) {
        // Past the bound the rest is taken at once, so that no definition
        // can keep a frame from ending.
        const float step = steps < kMaxSubSteps ? nextSubStep(remaining) : remaining;
        for (CLocalRotate& rotate : m_rotate) rotate.update(step);
        m_orbit.update(step);
        m_scale.update(step);
        m_color.update(m_system->getColor(), step, m_system->getAlpha());
        m_move.update(step);
        if (collision) {
            // Runs after the motion step because it works on the position just written, and it
            // receives the motion's own members by reference so that it can change them. The
            // orbit's offset is not part of the tested position.
            const int touch = collision->collide(m_move.position, m_move.previousPosition,
                                                 m_move.currentVelocity, m_move.direction);
            // Leaves in the middle of the frame: the remaining time and the animation are skipped,
            // and m_position keeps its old value.
            if (touch == kTouchVanish) return -1;
            if (touch == kTouchBounce || touch == kTouchWrap) m_move.restart();
        }
        remaining -= step;
    }
    // The animation takes the whole dt once, outside the sub-steps.
    m_anime.update(dt);
    m_anime.sourceRect(m_sourceRect);
    m_position = m_move.position + m_orbit.orbitOffset();
    // Has to follow both the spin updates, whose z angle it replaces, and the new position it
    // measures from.
    if (m_faceMotion) faceTheMotion();
    return 0;
}

// Turns the particle about z to point along its last movement.
void CParticleObject::faceTheMotion()
{
    Vector3D d = m_position - m_previousPosition;
    // Without real movement the last angle stays. The negated test also stops a NaN difference
    // here.
    if (!(d.LengthSq() > kTinyTime)) return;
    d.Normalize();
    const Vector3D right(1.0f, 0.0f, 0.0f);
    // Angle 0 points along +y. Moving right gives 0 - 90 = -90, up gives 90 - 90 = 0, left gives
    // 180 - 90 = 90. acos cannot tell up from down, so for a downward movement the next line
    // mirrors the result: straight down becomes 180 - 0 = 180. The clamp keeps a dot product
    // rounded past 1 from producing NaN.
    float angle = std::acos(std::clamp(right.Dot(d), -1.0f, 1.0f)) * kDegreesPerRadian - 90.0f;
    if (Vector3D().Cross(right, d).z < 0.0f) angle = 180.0f - angle;
    m_rotate[2].angle = angle;
}

int CParticleObject::updateWorldMatrix()
{
    localMatrix = m_system->billboardMatrix();
    const float ax = m_rotate[0].angle;
    const float ay = m_rotate[1].angle;
    const float az = m_rotate[2].angle;
    // The spin stands on the left so that it acts before the billboard matrix and turns the
    // particle within its own plane.
    if (ax != 0.0f || ay != 0.0f || az != 0.0f)
        localMatrix = Matrix4x4::RotationZXY(ax, ay, az) * localMatrix;
    if (m_captureEmitter) {
        // The offset is taken once per spawn, so particles stay where they
        // were emitted when the emitter moves later.
        m_emitterOffset = {};
        if (CParticleEmitter* emitter = m_system->emitter()) {
            m_emitterOffset = emitter->getWorldMatrix().GetPosition();
            // Brings the emitter's world position into the system's space, where this particle's
            // translation is expressed.
            m_emitterOffset.TransformCoord(m_system->getWorldMatrix().Inverse());
            // Outside 3D mode the offset is scaled by the ratio of the two scales: system 2 and
            // emitter 4 halve it on that axis.
            if (!m_system->get3DMode())
                m_emitterOffset =
                    multiply(m_emitterOffset, divideSafely(m_system->getScale(), emitter->getScale()));
        }
        m_captureEmitter = 0;
    }
    // The particle scale applies to the particle's own position only; the emitter offset is added
    // unscaled.
    const Vector3D translation = multiply(m_position, m_system->getParticleScale()) + m_emitterOffset;
    localMatrix[12] = translation.x;
    localMatrix[13] = translation.y;
    localMatrix[14] = translation.z;
    // Placed after the translation is written, because the trail point reads its position and
    // width direction from localMatrix.
    if (m_alive && m_started && m_system->trailPoints() != 0) recordTrailPoint();
    return CFrame::updateWorldMatrix();
}

void CParticleObject::recordTrailPoint()
{
    // A second matrix update at the same age adds no point, so no two neighbouring keys share a
    // time.
    if (!m_trail.empty() && m_trail.back().time == m_age) return;
    SParticleTrailPoint point;
    point.time = m_age;
    point.position = localMatrix.GetPosition();
    // The full width as a vector along the particle's x axis. It is transformed as a direction, so
    // the translation does not enter; writeTrail halves it for the two sides.
    Vector3D width(m_scale.size.x, 0.0f, 0.0f);
    width.TransformNormal(localMatrix);
    point.width = Vector4D(width, 0.0f);
    point.colour = m_color.colour;
    m_trail.push_back(point);
    // Drops points older than the trail time but keeps at least the newest. With a trail time of
    // 300 and points at 0, 100 and 400, the 0 goes and the 100 stays, being exactly 300 old.
    while (m_trail.size() > 1 && m_system->trailTime() < m_trail.back().time - m_trail.front().time)
        m_trail.pop_front();
    rebuildTrailCurves();
}

void CParticleObject::rebuildTrailCurves()
{
    m_trailPosition.reset();
    m_trailWidth.reset();
    m_trailColour.reset();
    m_trailAlpha.reset();
    // Needs at least one point, which recordTrailPoint has just added. Keys count from the oldest
    // point, so dropping that point shifts them all and the curves are built anew.
    const float oldest = m_trail.front().time;
    for (const SParticleTrailPoint& point : m_trail) {
        const float key = point.time - oldest;
        m_trailPosition.addKey(key, 1.0f, point.position);
        m_trailWidth.addKey(key, 1.0f, Vector3D(point.width.x, point.width.y, point.width.z));
        m_trailColour.addKey(key, 1.0f, Vector3D(point.colour.x, point.colour.y, point.colour.z));
        m_trailAlpha.addKey(key, 1.0f, point.colour.w);
    }
    const float span = m_trail.back().time - oldest;
    // The range test comes before the cast because converting a float that does not fit in
    // unsigned is undefined. Spans under 1 become 0.
    const unsigned duration = span >= 1.0f && span < 4.0e9f ? static_cast<unsigned>(span) : 0u;
    m_trailPosition.begin(duration, 0);
    m_trailWidth.begin(duration, 0);
    m_trailColour.begin(duration, 0);
    m_trailAlpha.begin(duration, 0);
}

int CParticleObject::writeDrawData()
{
    if (!m_alive) return -1;
    // A particle still waiting for its start, or without a texture, is alive but draws nothing;
    // hence 0 and not -1.
    if (!m_started || m_texture < 0) return 0;
    if (m_system->trailPoints() == 0) {
        writeQuad();
    } else {
        writeTrail();
    }
    return 0;
}

void CParticleObject::writeQuad()
{
    Vurne::IParticleBatch* batch = m_system->batch(m_texture);
    if (!batch) return;
    const Vector3D scale = m_system->getParticleScale();
    const Vector2D size(m_scale.size.x * scale.x, m_scale.size.y * scale.y);
    const Vector4D& c = m_color.colour;
    const uint8_t rgba[4] = {channelByte(c.x), channelByte(c.y), channelByte(c.z), channelByte(c.w)};
    batch->AddQuad(localMatrix, size, rgba, m_sourceRect);
}

// A strip of n rows of three vertices (left edge, centre, right edge) from
// the oldest point (row 0) to the newest, with two triangles between each
// pair of neighbouring vertices of consecutive rows. A trail of fewer than
// two points or rows draws nothing.
void CParticleObject::writeTrail()
{
    const int n = m_system->trailPoints();
    Vurne::IParticleBatch* batch = m_system->batch(m_texture);
    // At least two rows are also needed for the division by n - 1 below.
    if (!batch || n < 2 || m_trail.size() < 2) return;
    float k = 1.0f;
    // k falls from 1 at birth to 0 at the end of life and shortens the trail with it.
    if (m_trailFollowsLife && m_life > 0.0f) k = clamp01(1.0f - m_age / m_life);
    const float span = m_trail.back().time - m_trail.front().time;
    // Read before any vertex is added, because the indices below count from the start of the
    // batch.
    const uint16_t base = static_cast<uint16_t>(batch->GetVertexCount());
    const Vector3D scale = m_system->getParticleScale();
    const float alpha = m_color.colour.w;
    for (int i = 0; i < n; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(n - 1);
        // The newest row stays at f = 1 while the oldest sits at 1 - k. With 3 rows and k = 0.5, f
        // is 0.5, 0.75 and 1, so the strip covers only the newer half of the recorded time.
        const float f = (u - 1.0f) * k + 1.0f;
        const float t = f * span;
        m_trailPosition.setTimer(t);
        m_trailWidth.setTimer(t);
        m_trailColour.setTimer(t);
        m_trailAlpha.setTimer(t);
        const Vector3D p = m_trailPosition.m_value;
        // Half the width goes to each side of the centre. With narrowing on, u brings the oldest
        // row to zero width.
        Vector3D w = multiply(m_trailWidth.m_value, scale) * 0.5f;
        if (m_trailNarrows) w *= u;
        const Vector3D q = m_trailColour.m_value;
        // The alpha recorded at that point is multiplied by the current one, so the whole trail
        // fades along with the particle.
        float a = m_trailAlpha.m_value * alpha;
        if (m_trailFades) a *= u;
        const uint8_t rgba[4] = {channelByte(q.x), channelByte(q.y), channelByte(q.z), channelByte(a)};
        const Vector3D corners[3] = {p - w, p, p + w};
        const float us[3] = {0.0f, 0.5f, 1.0f};
        Vurne::SParticleVertex row[3];
        for (int c = 0; c < 3; ++c) {
            row[c].position[0] = corners[c].x;
            row[c].position[1] = corners[c].y;
            row[c].position[2] = corners[c].z;
            std::copy(rgba, rgba + 4, row[c].rgba);
            row[c].uv[0] = us[c];
            // The newest row has v = 0 and the oldest has v = k, so a shortened trail shows only
            // that part of the texture.
            row[c].uv[1] = 1.0f - f;
        }
        batch->AddVertices(row, 3);
    }
    for (int i = 0; i + 1 < n; ++i) {
        // c is the left vertex of row i and c + 3 the one of the next row. With base 0 and i = 1,
        // c is 3 and the first triangle is 3, 6, 4. Three rows give 9 vertices and 8 triangles;
        // the last row has no successor, so the loop stops before it.
        const auto c = static_cast<uint16_t>(base + 3 * i);
        const uint16_t indices[12] = {c,
                                      static_cast<uint16_t>(c + 3),
                                      static_cast<uint16_t>(c + 1),
                                      static_cast<uint16_t>(c + 1),
                                      static_cast<uint16_t>(c + 3),
                                      static_cast<uint16_t>(c + 4),
                                      static_cast<uint16_t>(c + 1),
                                      static_cast<uint16_t>(c + 4),
                                      static_cast<uint16_t>(c + 5),
                                      static_cast<uint16_t>(c + 2),
                                      static_cast<uint16_t>(c + 1),
                                      static_cast<uint16_t>(c + 5)};
        batch->AddIndices(indices, 12);
    }
}

}  // namespace Vaskel::Particle
