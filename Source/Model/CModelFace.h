#pragma once
// CModelFace: the face state of one character: a library of named
// expressions, the expression shown with its change-over progress, a queue
// of expressions to show in turn, an automatic blink with random pauses and
// a mouth weight that follows the level of the character's voice.
//
// Units: progress and weights 0..1; speeds per frame at 60 frames per
// second; blink pauses and the queue timer in milliseconds. The pause before
// a blink is measured on the core's millisecond clock, so a time scale above
// 1 never shortens it. The owner's time scale is read on every step.
//
// While an expression change runs, the blink and the lip sync hold still.
#include <cstdint>
#include <map>
#include <string>

#include "App/CObject.h"
#include "Model/CAddFace.h"
#include "Model/SFaceExpression.h"

namespace Vaskel {

class CFile;
class CModelCharacter;

class CModelFace : public CObject {
public:
    static constexpr int kBlinkIntervalCount = 20;
    static constexpr float kLipThreshold = 0.22f;

    // Seeds the first blink pause from the core's clock.
    explicit CModelFace(CModelCharacter* owner);
    ~CModelFace() override;

    void initFace(const std::string& baseA, const std::string& baseB);
    // An expression already stored under the name is kept.
    void makeFace(const std::string& name, const SFaceExpression& expression);
    // 16.666666 / durationMs per frame; 0 for 0; an unknown name changes nothing.
    void setChangeFaceSpeed(const std::string& name, uint32_t durationMs);
    // Empties the queue and shows the expression at once.
    void setFace(const std::string& name);
    void addFace(const std::string& name, int32_t timeMs);

    // Starts the change to an expression; an unknown name is added empty.
    void showFace(const std::string& name);
    // Shows the next queued expression when its time has come: 1 when it did.
    int stepFaceQueue();
    // Advances the running change, or else the blink.
    void update();
    // Advances the mouth weight from the voice level (0 without a playing voice).
    void updateLipSync(float level);
    // Advances the queue timer by ms, a step kept within 0..limitMs.
    void advanceQueueTimer(float ms, float limitMs);
    bool queuePending() const { return m_queue->index < m_queue->count; }

    // The face record: 1, or 0 when a write fell short or the record is
    // damaged (the stream then stands at the record's end).
    int save(CFile& file);
    int load(CFile& file);

    // Direct writes of the character's weight overrides.
    void setMouthWeight(float weight) { m_mouthWeight = weight; }
    void setProgressA(float progress) { m_progressA = progress; }

    bool isChanging() const { return m_changing != 0; }
    bool isBlinking() const { return m_blinking != 0; }
    float getMouthWeight() const { return m_mouthWeight; }
    float getMouthTarget() const { return m_mouthTarget; }
    float getBlinkWeight() const { return m_blinkWeight; }
    float getProgressA() const { return m_progressA; }
    float getQueueTimer() const { return m_queueTimer; }
    uint32_t getNextBlinkInterval() const { return m_nextInterval; }
    const std::string& getCurrentName() const { return m_currentName; }
    const std::string& getPairAFrom() const { return m_pairAFrom; }
    const std::string& getPairATo() const { return m_pairATo; }
    const std::string& getPairBFrom() const { return m_pairBFrom; }
    const std::string& getPairBTo() const { return m_pairBTo; }
    const CAddFace& getQueue() const { return *m_queue; }
    const std::map<std::string, SFaceExpression>& getExpressions() const { return m_expressions; }

private:
    float timeScale() const;
    SFaceExpression& expressionOf(const std::string& name);
    void updateBlink();
    // A pause drawn from the blink intervals with a generator seeded by now.
    uint32_t drawInterval(uint32_t now) const;

    CAddFace* m_queue;
    std::string m_baseNameA;
    std::string m_pairAFrom;
    std::string m_pairATo;
    std::string m_baseNameB;
    std::string m_pairBFrom;
    std::string m_pairBTo;
    std::map<std::string, SFaceExpression> m_expressions;
    CModelCharacter* m_owner;  // not owned
    std::string m_currentName;
    float m_changeSpeed = SFaceExpression::kDefaultChangeSpeed;
    float m_progressA = 0.0f;
    float m_progressB = 0.0f;
    float m_blinkWeight = 0.0f;
    float m_mouthWeight = 0.0f;
    float m_blinkSpeed = 0.25f;
    float m_mouthSpeed = 0.05f;
    float m_mouthTarget = 1.0f;
    uint32_t m_blinkIntervals[kBlinkIntervalCount];
    uint32_t m_lastBlinkTime = 0;
    uint32_t m_nextInterval = 0;
    uint32_t m_blinking = 0;
    uint32_t m_changing = 0;
    float m_queueTimer = 0.0f;
};

}  // namespace Vaskel
