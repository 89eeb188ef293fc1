/*
 * Plays queues of timed weight moves for the eye focus, the face focus and the face effects, all
 * through the same few templates. Pushing onto an empty queue starts the action; after that each
 * update spends one frame on the wait or the move and goes on to the next action when the move is
 * over. Played actions stay in their queue until it is cleared, which lets the timers add up their
 * lengths and a seek go backwards. A queue, its index and its state belong together and must
 * change together.
 */
#include "Model/CModelFaceActionManager.h"

#include <algorithm>

#include "Tween/TweenFrameTime.h"

namespace Vaskel {

namespace {

constexpr float kMsPerFrame = 16.666666f;

// Durations and delays are unsigned counts stored in signed fields.
float unsignedMs(int32_t value)
{
    // A stored -1 therefore counts as about 4.29 billion milliseconds, not as a negative time.
    return static_cast<float>(static_cast<uint32_t>(value));
}

float actionLength(const auto& action)
{
    // The sum is taken unsigned, so a very large pair wraps instead of overflowing a signed int. A
    // delay of 200 and a duration of 300 give 500.
    return static_cast<float>(static_cast<uint32_t>(action.duration) + static_cast<uint32_t>(action.delay));
}

void startAction(CModelFaceActionState& state, const SFaceAction& action)
{
    // The move starts from the weight's present value, so consecutive actions join without a jump.
    // The tween is set up now, but stepQueue does not advance it until the delay has run out.
    state.weight.start(state.weight.m_scaledValue, action.target, static_cast<unsigned>(action.duration),
                       action.easing);
    state.active = 1;
    state.delay = unsignedMs(action.delay);
    state.delayCountdown = state.delay;
}

void startAction(CModelFaceEffect& state, const SFaceEffectAction& action)
{
    state.weight.start(state.weight.m_scaledValue, action.target, static_cast<unsigned>(action.duration),
                       action.easing);
    state.active = 1;
    state.delay = unsignedMs(action.delay);
    state.delayCountdown = state.delay;
    // The name changes as soon as the action starts, so it already names the new effect during the
    // delay.
    state.effectName = action.name;
}

template <class Queue, class State>
void clearQueue(Queue& queue, int& index, State& state)
{
    // The weight is not touched, so the next action pushed starts from wherever the last one left
    // it.
    queue.clear();
    index = -1;
    state.active = 0;
}

template <class Queue, class State, class Action>
void pushAction(Queue& queue, int& index, State& state, const Action& action)
{
    queue.push_back(action);
    // A size of 1 means the queue was empty before. Behind played actions the new one only waits
    // here, and stepQueue finds it on a later update.
    if (queue.size() != 1) return;
    index = 0;
    startAction(state, queue.front());
}

// The wait, then the move; the next action starts once the move has ended.
template <class Queue, class State>
void stepQueue(Queue& queue, int& index, State& state)
{
    if (state.active) {
        if (state.delayCountdown > 0.0f) {
            state.delayCountdown -= TweenFrameTime::frameStep() * kMsPerFrame * state.timeScale;
            if (state.delayCountdown > 0.0f) return;
            // Time beyond the wait goes into the move: with 10 ms left and a frame of 16.67, the
            // tween timer is set to about 6.67. The countdown then stays at or below 0, so this
            // happens once per action.
            if (state.delayCountdown < 0.0f) state.weight.setTimer(-state.delayCountdown);
        }
        if (state.weight.update()) return;
    }
    // An index of -1 leads to the first action. After the last action the index stays put, so one
    // pushed later is picked up here.
    if (!queue.empty() && static_cast<size_t>(index + 1) < queue.size()) {
        ++index;
        startAction(state, queue[static_cast<size_t>(index)]);
    }
}

template <class Queue>
float queueTimer(const Queue& queue, int index, const CModelFaceActionState& state)
{
    if (index < 0) return 0.0f;
    float sum = 0.0f;
    // The index is held to the queue's size so that the sum never reads past the end.
    const size_t done = std::min(static_cast<size_t>(index), queue.size());
    for (size_t i = 0; i < done; ++i) sum += actionLength(queue[i]);
    if (static_cast<size_t>(index) >= queue.size()) return sum;
    // With 500 ms of finished actions and a delay of 100, 40 ms still to wait reads as 560, and 50
    // ms into the move reads as 650.
    if (state.delayCountdown > 0.0f) return state.delay - state.delayCountdown + sum;
    return state.delay + state.weight.m_timer + sum;
}

template <class Queue, class State>
void seekQueue(Queue& queue, int& index, State& state, float t)
{
    // A seek into the first action passes no target, so that action starts from the weight's
    // present value.
    float last = state.weight.m_scaledValue;
    int current = -1;
    for (size_t i = 0; i < queue.size(); ++i) {
        current = static_cast<int>(i);
        const float length = actionLength(queue[i]);
        // A time exactly at an action's end belongs to the next one. With two actions of 500 ms,
        // 650 leaves 150 for the second; if its delay is 100, the move stands at 50 ms.
        if (length > t) break;
        t -= length;
        last = queue[i].target;
    }
    index = current;
    if (current >= 0) {
        // The weight takes the target of the last finished action at once,
        // then the current action starts from there.
        state.weight.start(state.weight.m_scaledValue, last, 0u, 0);
        state.delayCountdown = 0.0f;
        state.delay = 0.0f;
        state.active = 1;
        // This sets the delay again from the action, and the code below needs it to tell the wait
        // from the move.
        startAction(state, queue[static_cast<size_t>(current)]);
    }
    state.delayCountdown = state.delay;
    state.active = 1;
    if (t >= state.delay) {
        state.delayCountdown = 0.0f;
        state.weight.setTimer(std::clamp(t - state.delay, 0.0f, state.weight.m_duration));
    } else {
        state.delayCountdown = state.delay - t;
        state.weight.setTimer(std::min(state.weight.m_duration, 0.0f));
    }
}

}  // namespace

CModelFaceActionManager::CModelFaceActionManager(CModelCharacter* owner)
    : m_eyeState(owner), m_faceState(owner), m_owner(owner)
{
    clearAll();
}

CModelFaceActionManager::~CModelFaceActionManager()
{
    clearAll();
}

void CModelFaceActionManager::clearAll()
{
    clearFocusEye();
    clearFocusFace();
    clearFaceEffect();
}

void CModelFaceActionManager::clearFocusEye()
{
    clearQueue(m_eyeQueue, m_eyeIndex, m_eyeState);
}

void CModelFaceActionManager::clearFocusFace()
{
    clearQueue(m_faceQueue, m_faceIndex, m_faceState);
}

void CModelFaceActionManager::clearFaceEffect()
{
    clearQueue(m_effectQueue, m_effectIndex, m_effectState);
}

void CModelFaceActionManager::pushFocusEye(const SFaceAction& action)
{
    pushAction(m_eyeQueue, m_eyeIndex, m_eyeState, action);
}

void CModelFaceActionManager::pushFocusFace(const SFaceAction& action)
{
    pushAction(m_faceQueue, m_faceIndex, m_faceState, action);
}

void CModelFaceActionManager::pushFaceEffect(const SFaceEffectAction& action)
{
    pushAction(m_effectQueue, m_effectIndex, m_effectState, action);
}

void CModelFaceActionManager::update()
{
    // Nothing in the engine aims the focus yet: the look-at point stays at the origin.
    const Vurne::Vector3D lookAt{0.0f, 0.0f, 0.0f};
    m_faceState.targetPoint = lookAt;
    stepQueue(m_faceQueue, m_faceIndex, m_faceState);
    m_eyeState.targetPoint = lookAt;
    stepQueue(m_eyeQueue, m_eyeIndex, m_eyeState);
    stepQueue(m_effectQueue, m_effectIndex, m_effectState);
}

float CModelFaceActionManager::getFocusEyeTimer() const
{
    return queueTimer(m_eyeQueue, m_eyeIndex, m_eyeState);
}

float CModelFaceActionManager::getFocusFaceTimer() const
{
    return queueTimer(m_faceQueue, m_faceIndex, m_faceState);
}

void CModelFaceActionManager::setFocusEyeTimer(float t)
{
    seekQueue(m_eyeQueue, m_eyeIndex, m_eyeState, t);
}

void CModelFaceActionManager::setFocusFaceTimer(float t)
{
    seekQueue(m_faceQueue, m_faceIndex, m_faceState, t);
}

void CModelFaceActionManager::setTimeScale(float scale)
{
    // The three states are of different classes, so the casts to their common base give the list
    // one element type.
    for (CModelFaceActionState* state :
         {static_cast<CModelFaceActionState*>(&m_eyeState), static_cast<CModelFaceActionState*>(&m_faceState),
          static_cast<CModelFaceActionState*>(&m_effectState)}) {
        state->timeScale = scale;
        state->weight.m_rate = scale;
    }
}

}  // namespace Vaskel
