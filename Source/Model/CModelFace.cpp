/*
 * Moves a character's face forward one step at a time: expression change, blink, mouth weight and
 * queue of expressions. showFace sets up a change, for setFace directly and for stepFaceQueue when
 * a queued entry falls due, and update carries it to its end. m_changing is the shared switch:
 * while it is set, update leaves the blink alone and updateLipSync returns at once. The queue
 * timer grows only through advanceQueueTimer and restarts in showFace, so queued times count from
 * the last expression shown. save and load carry the running state but neither the expressions nor
 * the base names.
 */
#include "Model/CModelFace.h"

#include <algorithm>
#include <cmath>

#include "App/CFile.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Model/CModelCharacter.h"
#include "Tween/TweenFrameTime.h"
#include "Tween/TweenStateFields.h"
#include "Vurne/CRandom.h"

namespace Vaskel {

namespace {

constexpr uint32_t kBlinkIntervalStepMs = 300;
constexpr float kMsPerFrame = 16.666666f;
constexpr float kLoudMouthTarget = 0.75f;
constexpr float kRestMouthSpeed = 0.05f;
constexpr const char* kLoopEntry = "LOOP";

bool putString(CFile& file, const std::string& text)
{
    SStateRecord::putCheckWord(file);
    return writeString(file, text) == 1;
}

bool getString(CFile& file, std::string& text)
{
    return SStateRecord::expectCheckWord(file) && readString(file, text) == 1;
}

// The bytes of the record still ahead of the stream. A damaged record can
// claim an end far past the file, so the file's own size bounds it too.
uint32_t bytesBefore(CFile& file, uint32_t endPosition)
{
    const uint32_t position = file.getPosition();
    const uint32_t end = std::min(endPosition, file.getSize());
    // A position at or past the end gives 0; the plain unsigned difference would wrap to a huge
    // count.
    return end > position ? end - position : 0;
}

bool putNames(CFile& file, const std::vector<std::string>& names)
{
    SStateRecord::putCheckWord(file);
    bool complete = writeU32(file, static_cast<uint32_t>(names.size())) == 1;
    // After the first failed write the && skips the remaining names, so the result stays false.
    for (const std::string& name : names) complete = complete && writeString(file, name) == 1;
    return complete;
}

// Every stored string takes at least its 4-byte length, so the record's end
// bounds the count before anything is allocated.
bool getNames(CFile& file, uint32_t endPosition, std::vector<std::string>& names)
{
    uint32_t n = 0;
    if (!SStateRecord::expectCheckWord(file) || !readU32(file, n)) return false;
    // The count itself has been read by now, so with 40 bytes left at most 10 names can follow.
    if (n > bytesBefore(file, endPosition) / 4) return false;
    names.resize(n);
    for (std::string& name : names) {
        if (!readString(file, name)) return false;
    }
    return true;
}

bool putTimes(CFile& file, const std::vector<int32_t>& times)
{
    SStateRecord::putCheckWord(file);
    bool complete = writeU32(file, static_cast<uint32_t>(times.size())) == 1;
    for (int32_t time : times) complete = complete && writeU32(file, static_cast<uint32_t>(time)) == 1;
    return complete;
}

// Each time takes exactly 4 bytes, so the same division bounds this count as well.
bool getTimes(CFile& file, uint32_t endPosition, std::vector<int32_t>& times)
{
    uint32_t n = 0;
    if (!SStateRecord::expectCheckWord(file) || !readU32(file, n)) return false;
    if (n > bytesBefore(file, endPosition) / 4) return false;
    times.resize(n);
    for (int32_t& time : times) {
        uint32_t word = 0;
        if (!readU32(file, word)) return false;
        time = static_cast<int32_t>(word);
    }
    return true;
}

}  // namespace

CModelFace::CModelFace(CModelCharacter* owner) : m_queue(new CAddFace()), m_owner(owner)
{
    // The pauses run from 0 to 5700 ms in steps of 300; load replaces this table with the recorded
    // one.
    for (int i = 0; i < kBlinkIntervalCount; ++i) m_blinkIntervals[i] = kBlinkIntervalStepMs * i;
    // One clock reading both seeds the draw and starts the pause, so the first wait counts from
    // construction.
    const uint32_t now = TweenFrameTime::readClock();
    m_nextInterval = drawInterval(now);
    m_lastBlinkTime = now;
}

CModelFace::~CModelFace()
{
    m_queue->release();
}

float CModelFace::timeScale() const
{
    return m_owner ? m_owner->getTimeScale() : 1.0f;
}

uint32_t CModelFace::drawInterval(uint32_t now) const
{
    Vurne::CRandom random;
    random.Seed(now);
    return m_blinkIntervals[random.GetInt(0, kBlinkIntervalCount - 1)];
}

void CModelFace::initFace(const std::string& baseA, const std::string& baseB)
{
    m_baseNameA = baseA;
    m_baseNameB = baseB;
}

void CModelFace::makeFace(const std::string& name, const SFaceExpression& expression)
{
    m_expressions.emplace(name, expression);
}

void CModelFace::setChangeFaceSpeed(const std::string& name, uint32_t durationMs)
{
    const auto found = m_expressions.find(name);
    if (found == m_expressions.end()) return;
    // A duration of 100 ms gives about 0.167 per frame, so a change takes about six frames at time
    // scale 1. Speed 0 is the mark for an immediate change that showFace looks for.
    found->second.changeSpeed = durationMs == 0 ? 0.0f : kMsPerFrame / static_cast<float>(durationMs);
}

void CModelFace::setFace(const std::string& name)
{
    m_queue->clear();
    showFace(name);
}

void CModelFace::addFace(const std::string& name, int32_t timeMs)
{
    m_queue->append(name, timeMs);
}

SFaceExpression& CModelFace::expressionOf(const std::string& name)
{
    // An unknown name gets a default entry, so callers always have an expression to read.
    // References into a std::map stay valid when other names are added later.
    return m_expressions.try_emplace(name).first->second;
}

void CModelFace::showFace(const std::string& name)
{
    const SFaceExpression& expression = expressionOf(name);
    // Only the "to" names change here; the "from" names keep what was shown before until update
    // finishes each pair.
    m_pairATo = expression.nameA;
    m_pairBTo = expression.nameB;
    m_changing = 1;
    m_mouthWeight = 0.0f;
    m_progressA = 0.0f;
    m_progressB = 0.0f;
    // The speed is copied, so a later setChangeFaceSpeed affects the next showing of this
    // expression and not the change already running.
    m_changeSpeed = expression.changeSpeed;
    // With speed 0 update would add nothing and the change would never end, so both progresses
    // start at 1 and the next update completes it.
    if (m_changeSpeed == 0.0f) {
        m_progressA = 1.0f;
        m_progressB = 1.0f;
    }
    // With queued times 500 and 300, the second expression is due 300 ms after the first appears,
    // not 300 ms after it was queued.
    m_queueTimer = 0.0f;
    m_currentName = name;
}

void CModelFace::update()
{
    if (!m_changing) {
        updateBlink();
        return;
    }
    const float k = timeScale() * m_changeSpeed * TweenFrameTime::frameStep();
    m_progressA = std::min(m_progressA + k, 1.0f);
    m_progressB = std::min(m_progressB + k, 1.0f);
    const SFaceExpression& expression = expressionOf(m_currentName);
    // The finished pair now starts from the expression's own name and leads to its alternate. A
    // and B are tested apart because setProgressA can move A alone.
    if (m_progressA >= 1.0f) {
        m_pairAFrom = expression.nameA;
        m_pairATo = expression.alternateA;
    }
    if (m_progressB >= 1.0f) {
        m_pairBFrom = expression.nameB;
        m_pairBTo = expression.alternateB;
    }
    // The change ends only when both pairs have arrived; progress then returns to 0 to suit the
    // new pairs, and the next update goes to the blink.
    if (m_progressA >= 1.0f && m_progressB >= 1.0f) {
        m_changing = 0;
        m_progressA = 0.0f;
        m_progressB = 0.0f;
    }
}

void CModelFace::updateBlink()
{
    const uint32_t now = TweenFrameTime::readClock();
    const float scale = timeScale();
    if (!m_blinking) {
        const uint32_t elapsed = now - m_lastBlinkTime;  // wraps with the clock
        // The present scale is applied to the whole time waited: at 0.5 a pause of 3000 ms takes
        // 6000 ms of clock time, while at 2 it still takes 3000.
        if (static_cast<float>(elapsed) * std::min(scale, 1.0f) >= static_cast<float>(m_nextInterval)) {
            m_blinking = 1;
            m_blinkWeight = 0.0f;
            // The closing half of a blink runs on a negative speed, so the sign is made positive
            // to be sure the weight rises first.
            m_blinkSpeed = std::fabs(m_blinkSpeed);
        }
        return;
    }
    // At scale 1 and speed 0.25 the weight reaches 1 on the fourth step and is back at 0 on the
    // eighth, where the blink ends and the next pause is drawn.
    m_blinkWeight += scale * m_blinkSpeed;
    if (m_blinkWeight >= 1.0f) {
        m_blinkSpeed = -m_blinkSpeed;
    } else if (m_blinkWeight <= 0.0f) {
        m_blinkSpeed = -m_blinkSpeed;
        m_lastBlinkTime = now;
        m_nextInterval = drawInterval(now);
        m_blinking = 0;
    }
    // A weight left above 1 could still be there after a smaller next step and turn the direction
    // a second time.
    m_blinkWeight = std::clamp(m_blinkWeight, 0.0f, 1.0f);
}

void CModelFace::updateLipSync(float level)
{
    if (m_changing) return;
    // Written as a negation so that a NaN level counts as silence too; a level of exactly 0.22 is
    // also silent.
    if (!(level > kLipThreshold)) {
        m_mouthWeight = 0.0f;
        m_mouthSpeed = kRestMouthSpeed;
        m_mouthTarget = 1.0f;
        return;
    }
    // A level of 0.6 is its own target, and at speed 0.05 the weight then moves 0.03 per frame at
    // scale 1. A level above 1 aims at 0.75 instead.
    m_mouthTarget = level > 1.0f ? kLoudMouthTarget : level;
    const float w = m_mouthWeight + TweenFrameTime::frameStep() * m_mouthSpeed * m_mouthTarget * timeScale();
    m_mouthWeight = w;
    if (w >= m_mouthTarget || w < 0.0f) {
        m_mouthSpeed = -m_mouthSpeed;
        m_mouthWeight = std::max(m_mouthTarget, 0.0f);
    }
}

// With ms 50 and a limit of 16 the timer gains 16. A negative limit is raised to 0 first, because
// std::clamp needs its bounds in order.
void CModelFace::advanceQueueTimer(float ms, float limitMs)
{
    // A step never runs backwards nor past the frame's real time.
    m_queueTimer += std::clamp(ms, 0.0f, std::max(limitMs, 0.0f));
}

int CModelFace::stepFaceQueue()
{
    CAddFace& queue = *m_queue;
    if (queue.index >= queue.count) return 0;
    if (m_queueTimer < static_cast<float>(queue.times[queue.index])) return 0;
    // The name is read before the index moves on, and showFace also sets the timer back to 0, so
    // one call shows at most one expression.
    showFace(queue.names[queue.index]);
    ++queue.index;
    // A LOOP entry directly after the one just shown sends the queue back to its start, and its
    // own time is not used. With A at 1000, B at 500 and LOOP, A follows B after another 1000 ms.
    if (queue.index < queue.names.size() && queue.names[queue.index] == kLoopEntry) queue.index = 0;
    return 1;
}

int CModelFace::save(CFile& file)
{
    using TweenStateFields::put;
    const uint32_t start = SStateRecord::begin(file);
    // load reads the fields in exactly this order, so a field added or moved here must be added or
    // moved there too.
    bool complete = put(file, m_queue->index) && put(file, m_queue->count) &&
                    putNames(file, m_queue->names) && putTimes(file, m_queue->times) &&
                    putString(file, m_pairAFrom) && putString(file, m_pairATo) &&
                    putString(file, m_pairBFrom) && putString(file, m_pairBTo) &&
                    putString(file, m_currentName) && put(file, m_changeSpeed) && put(file, m_progressA) &&
                    put(file, m_progressB) && put(file, m_blinkWeight) && put(file, m_mouthWeight) &&
                    put(file, m_blinkSpeed) && put(file, m_mouthSpeed) && put(file, m_mouthTarget);
    for (uint32_t interval : m_blinkIntervals) complete = complete && put(file, interval);
    complete = complete && put(file, m_lastBlinkTime) && put(file, m_nextInterval) && put(file, m_blinking) &&
               put(file, m_changing) && put(file, m_queueTimer);
    SStateRecord::end(file, start);
    return complete ? 1 : 0;
}

int CModelFace::load(CFile& file)
{
    using TweenStateFields::get;
    const uint32_t endPosition = SStateRecord::open(file);
    // Nothing is rolled back: when the record breaks off, the fields already read keep their new
    // values, and the && skips those that follow.
    bool complete = endPosition != 0 && get(file, m_queue->index) && get(file, m_queue->count) &&
                    getNames(file, endPosition, m_queue->names) &&
                    getTimes(file, endPosition, m_queue->times) && getString(file, m_pairAFrom) &&
                    getString(file, m_pairATo) && getString(file, m_pairBFrom) &&
                    getString(file, m_pairBTo) && getString(file, m_currentName) &&
                    get(file, m_changeSpeed) && get(file, m_progressA) && get(file, m_progressB) &&
                    get(file, m_blinkWeight) && get(file, m_mouthWeight) && get(file, m_blinkSpeed) &&
                    get(file, m_mouthSpeed) && get(file, m_mouthTarget);
    for (uint32_t& interval : m_blinkIntervals) complete = complete && get(file, interval);
    complete = complete && get(file, m_lastBlinkTime) && get(file, m_nextInterval) && get(file, m_blinking) &&
               get(file, m_changing) && get(file, m_queueTimer);
    // Whatever was read, the queue never points past its lists.
    m_queue->makeConsistent();
    return SStateRecord::close(file, endPosition, !complete);
}

}  // namespace Vaskel
