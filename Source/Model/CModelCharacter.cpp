/*
 * Adds a face, a voice that drives the mouth, and timed face actions to a model. Each update()
 * moves the face's queue and lip sync first, then the model, then the face actions. The face
 * exists only after a successful load(), so face calls made earlier are dropped, whereas the
 * action manager lives as long as the character and takes actions at once. A saved state holds
 * only the face, wrapped in a record.
 */
#include "Model/CModelCharacter.h"

#include <algorithm>

#include "App/SStateRecord.h"
#include "Model/CModelFace.h"
#include "Model/CModelFaceActionManager.h"
#include "Sound/CSound.h"
#include "Tween/TweenFrameTime.h"

namespace Vaskel {

namespace {

constexpr float kMsPerFrame = 16.666666f;

// The struct takes target before duration, the reverse of the parameters here.
SFaceAction faceAction(int32_t durationMs, float target, int32_t easing, int32_t delayMs)
{
    return SFaceAction{target, durationMs, easing, delayMs};
}

SFaceEffectAction effectAction(const std::string& name, int32_t durationMs, float target, int32_t easing,
                               int32_t delayMs)
{
    return SFaceEffectAction{name, target, durationMs, easing, delayMs};
}

}  // namespace

CModelCharacter::CModelCharacter(const std::string& name)
    : CModel(name), m_faceActions(new CModelFaceActionManager(this))
{
}

// The manager and the face were both given this, so they are released before the base destructor
// takes down the frames and meshes.
CModelCharacter::~CModelCharacter()
{
    m_faceActions->release();
    if (m_face) m_face->release();
    if (m_voice) m_voice->release();
}

// A missing, stopped or paused voice counts as silence, so lip sync gets 0 rather than the last
// level.
float CModelCharacter::voiceLevel() const
{
    if (!m_voice || !m_voice->isPlaying() || m_voice->isPaused()) return 0.0f;
    return m_voice->getPulse();
}

int CModelCharacter::update()
{
    if (m_face) {
        if (m_face->queuePending()) {
            // The first argument is a step that follows the model's time scale, the second the
            // elapsed time without it. At scale 0.5 and a frame step of 1, the first is about 8.33
            // ms.
            m_face->advanceQueueTimer(getTimeScale() * TweenFrameTime::frameStep() * kMsPerFrame,
                                      TweenFrameTime::elapsedMs());
        }
        // The queue waits for the running change, so one expression is finished before the next
        // begins.
        if (!m_face->isChanging()) m_face->stepFaceQueue();
        m_face->updateLipSync(voiceLevel());
        m_face->update();
        // Written after m_face->update() so that the fixed weight has the last word for this
        // frame. isChanging() is asked again because the queue step above may have started a
        // change. A weight of 1.4 is applied as 1.
        if (m_mouthWeightFlag && !m_face->isChanging())
            m_face->setMouthWeight(std::clamp(m_mouthWeight, 0.0f, 1.0f));
        if (m_overrideFlag && !m_face->isChanging())
            m_face->setProgressA(std::clamp(m_overrideWeight, 0.0f, 1.0f));
    }
    CModel::update();
    // Runs with or without a face, and after the model's own update, so the actions work on this
    // frame's state.
    m_faceActions->update();
    return 0;
}

int CModelCharacter::load(const std::string& path)
{
    // A failed load returns before the face is touched, so the old one stays in place.
    if (CModel::load(path) < 0) return -1;
    if (m_face) m_face->release();
    // A fresh face starts without what initFace() and makeFace() gave the old one, so those calls
    // have to be made again after each load.
    m_face = new CModelFace(this);
    applyFrameNames();
    return 0;
}

void CModelCharacter::setTimeScale(float scale)
{
    // The face is not told about the scale; update() multiplies it into the queue timer instead.
    CModel::setTimeScale(scale);
    m_faceActions->setTimeScale(scale);
}

// The record is begun and ended even when there is no face or its save fails, so deserialize()
// still finds a closed record; the result is then 0.
int CModelCharacter::serialize(CFile& file)
{
    const uint32_t start = SStateRecord::begin(file);
    SStateRecord::putCheckWord(file);
    const int result = m_face ? m_face->save(file) : 0;
    SStateRecord::end(file, start);
    return result == 1 ? 1 : 0;
}

int CModelCharacter::deserialize(CFile& file)
{
    const uint32_t endPosition = SStateRecord::open(file);
    if (endPosition == 0) return 0;
    // The order matters: the check word was written ahead of the face data and must be read first.
    // A character without a face counts as a failed load.
    const bool loaded = SStateRecord::expectCheckWord(file) && m_face && m_face->load(file) == 1;
    // Reached on failure too, so a record once opened is also closed, with the outcome passed
    // along.
    return SStateRecord::close(file, endPosition, !loaded);
}

void CModelCharacter::initFace(const std::string& baseA, const std::string& baseB)
{
    if (m_face) m_face->initFace(baseA, baseB);
}

void CModelCharacter::makeFace(const std::string& name, const std::string& nameA,
                               const std::string& alternateA, const std::string& alternateB,
                               const std::string& nameB)
{
    if (!m_face) return;
    SFaceExpression expression;
    expression.nameA = nameA;
    expression.alternateA = alternateA;
    expression.alternateB = alternateB;
    expression.nameB = nameB;
    // Each new expression starts at the default speed; call setChangeFaceSpeed() after makeFace()
    // to give it another.
    expression.changeSpeed = SFaceExpression::kDefaultChangeSpeed;
    m_face->makeFace(name, expression);
}

void CModelCharacter::setChangeFaceSpeed(const std::string& name, uint32_t durationMs)
{
    if (m_face) m_face->setChangeFaceSpeed(name, durationMs);
}

void CModelCharacter::setFace(const std::string& name)
{
    if (m_face) m_face->setFace(name);
}

void CModelCharacter::addFace(const std::string& name, int32_t timeMs)
{
    if (m_face) m_face->addFace(name, timeMs);
}

// Clears the queue before pushing, so this action replaces those waiting, while addFocusFace()
// puts one behind them. The eye and effect pairs below work the same way.
void CModelCharacter::focusFace(int32_t durationMs, float target, int32_t easing, int32_t delayMs)
{
    m_faceActions->clearFocusFace();
    m_faceActions->pushFocusFace(faceAction(durationMs, target, easing, delayMs));
}

void CModelCharacter::addFocusFace(int32_t durationMs, float target, int32_t easing, int32_t delayMs)
{
    m_faceActions->pushFocusFace(faceAction(durationMs, target, easing, delayMs));
}

void CModelCharacter::focusEye(int32_t durationMs, float target, int32_t easing, int32_t delayMs)
{
    m_faceActions->clearFocusEye();
    m_faceActions->pushFocusEye(faceAction(durationMs, target, easing, delayMs));
}

void CModelCharacter::addFocusEye(int32_t durationMs, float target, int32_t easing, int32_t delayMs)
{
    m_faceActions->pushFocusEye(faceAction(durationMs, target, easing, delayMs));
}

void CModelCharacter::faceEffect(const std::string& name, int32_t durationMs, float target, int32_t easing,
                                 int32_t delayMs)
{
    // The clear takes no name, so queued effects with other names go as well.
    m_faceActions->clearFaceEffect();
    m_faceActions->pushFaceEffect(effectAction(name, durationMs, target, easing, delayMs));
}

void CModelCharacter::addFaceEffect(const std::string& name, int32_t durationMs, float target, int32_t easing,
                                    int32_t delayMs)
{
    m_faceActions->pushFaceEffect(effectAction(name, durationMs, target, easing, delayMs));
}

// Passing null lets go of the current voice, after which voiceLevel() gives 0.
void CModelCharacter::setVoice(CSound* voice)
{
    // The new one first: the same sound given again must not be freed in between.
    if (voice) voice->addRef();
    if (m_voice) m_voice->release();
    m_voice = voice;
}

// load() calls this once the new frames and face are in place, so names set before loading are
// applied to them.
void CModelCharacter::applyFrameNames()
{
    // Copies: each setter may replace the string it is handed.
    setFrameName_EyeL(std::string(m_frameNameEyeL));
    setFrameName_EyeR(std::string(m_frameNameEyeR));
    setFrameName_Head(std::string(m_frameNameHead));
    setFrameName_SpineRoot(std::string(m_frameNameSpineRoot));
}

float CModelCharacter::getFocusEyeTimer()
{
    return m_faceActions->getFocusEyeTimer();
}

float CModelCharacter::getFocusFaceTimer()
{
    return m_faceActions->getFocusFaceTimer();
}

// The time is passed on as given, with no clamping at this level.
void CModelCharacter::setFocusEyeTimer(float ms)
{
    m_faceActions->setFocusEyeTimer(ms);
}

void CModelCharacter::setFocusFaceTimer(float ms)
{
    m_faceActions->setFocusFaceTimer(ms);
}

}  // namespace Vaskel
