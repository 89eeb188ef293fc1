/*
 * Plays one opened sound through a set of voices that share the channel's gains, speed and
 * effects. The control methods only change state. mixBlock makes the sound: it sums the playing
 * voices into scratch, runs the effects over that, measures the result and adds it to out. A voice
 * number of -1 addresses all voices, except in play, which needs a real index. seek leaves a start
 * position behind that the next play uses up.
 */
#include "CSoundChannel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SListener.h"
#include "SoundRates.h"

namespace Vurne {

namespace {

// Effects keep sounding this long after the channel's voices ended.
constexpr int kEffectTailFrames = kMixRate * 6;

struct SGains {
    float left, right;
};

// Pan only lowers the opposite side: 0.5 leaves the right at full gain and halves the left, and 0
// leaves both full.
SGains balance(float gain, float pan)
{
    return {gain * std::min(1.0f, 1.0f - pan), gain * std::min(1.0f, 1.0f + pan)};
}

}  // namespace

CSoundChannel::CSoundChannel(std::shared_ptr<const SSoundData> data, int voices, bool positioned)
    : m_voices(static_cast<size_t>(voices)), m_positioned(positioned)
{
    for (CSoundVoice& voice : m_voices) voice.attach(data);
}

CSoundChannel::CSoundChannel(std::vector<std::unique_ptr<CSoundDecoder>> decoders, bool positioned)
    : m_voices(decoders.size()), m_positioned(positioned)
{
    for (size_t i = 0; i < decoders.size(); ++i) m_voices[i].attach(std::move(decoders[i]));
}

// -1 reaches all voices, a valid index one, and any other number none, so callers need no check of
// their own.
template <class Action>
void CSoundChannel::forVoices(int voice, Action action)
{
    if (voice == -1) {
        for (CSoundVoice& each : m_voices) action(each);
    } else if (isVoice(voice)) {
        action(m_voices[static_cast<size_t>(voice)]);
    }
}

void CSoundChannel::play(const SLoopSettings& loop, int voice)
{
    if (!isVoice(voice)) return;
    m_loop = loop;
    m_voices[static_cast<size_t>(voice)].start(m_nextStart, loop);
    // The sought position serves one play; the one after starts at frame 0 again.
    m_nextStart = 0;
    m_lastVoice = voice;
}

void CSoundChannel::stop(int voice)
{
    forVoices(voice, [](CSoundVoice& each) { each.stop(); });
    // A stop cuts what the effects still ring.
    m_effects.reset();
    // The cleared effects have no tail left to mix. If other voices still play, the next mixBlock
    // sets the count again.
    m_tailFrames = 0;
}

void CSoundChannel::pause(int voice)
{
    forVoices(voice, [](CSoundVoice& each) { each.pause(); });
}

void CSoundChannel::resume(int voice)
{
    forVoices(voice, [](CSoundVoice& each) { each.resume(); });
}

void CSoundChannel::setLoop(const SLoopSettings& loop, int voice)
{
    m_loop = loop;
    forVoices(voice, [&loop](CSoundVoice& each) {
        // A stopped voice is skipped because play hands it a loop when it starts.
        if (each.state() != CSoundVoice::EState::Stopped) each.setLoop(loop);
    });
}

void CSoundChannel::seek(int milliseconds)
{
    if (m_voices.empty()) return;
    // Widened to 64 bits before multiplying: 100000 ms at 48000 Hz is 4.8 billion before the
    // division, too much for an int.
    const auto frame = static_cast<int64_t>(std::max(0, milliseconds)) * m_voices[0].sampleRate() / 1000;
    for (CSoundVoice& voice : m_voices)
        if (voice.state() != CSoundVoice::EState::Stopped) voice.seek(frame);
    m_nextStart = frame;
}

void CSoundChannel::setPan(float pan)
{
    m_pan = std::clamp(pan, -1.0f, 1.0f);
}

void CSoundChannel::setFrequency(float ratio)
{
    // The lower limit keeps the step above zero, so a ratio of 0 or less plays at 1/64 speed.
    m_ratio = std::clamp(ratio, 1.0f / 64.0f, 64.0f);
}

int CSoundChannel::isPlaying(int voice) const
{
    if (voice != -1)
        return isVoice(voice) && m_voices[static_cast<size_t>(voice)].state() == CSoundVoice::EState::Playing;
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [](const CSoundVoice& each) { return each.state() == CSoundVoice::EState::Playing; });
}

int CSoundChannel::isPaused(int voice) const
{
    if (voice != -1)
        return isVoice(voice) && m_voices[static_cast<size_t>(voice)].state() == CSoundVoice::EState::Paused;
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [](const CSoundVoice& each) { return each.state() == CSoundVoice::EState::Paused; });
}

int CSoundChannel::totalMs() const
{
    if (m_voices.empty()) return 0;
    const CSoundVoice& voice = m_voices[0];
    // Capped before narrowing, so a very long sound cannot wrap to a negative time.
    return static_cast<int>(std::min<int64_t>(voice.fileFrames() * 1000 / voice.sampleRate(), INT32_MAX));
}

// The voice last played while it sounds or is paused; otherwise where the
// next play starts.
int CSoundChannel::playMs() const
{
    if (m_voices.empty()) return 0;
    int64_t frame = m_nextStart;
    if (isVoice(m_lastVoice) &&
        m_voices[static_cast<size_t>(m_lastVoice)].state() != CSoundVoice::EState::Stopped)
        frame = m_voices[static_cast<size_t>(m_lastVoice)].playFrame();
    return static_cast<int>(std::min<int64_t>(frame * 1000 / m_voices[0].sampleRate(), INT32_MAX));
}

bool CSoundChannel::isAudible() const
{
    return isPlaying(-1) != 0;
}

// Peak and root mean square over both sides together: samples 0.6 and -0.8 give a pulse of 0.8 and
// an amplitude of about 0.71.
void CSoundChannel::measure(const float* block, int frames)
{
    float peak = 0.0f;
    double sum = 0.0;
    for (int i = 0; i < frames * 2; ++i) {
        const float sample = std::fabs(block[i]);
        peak = std::max(peak, sample);
        sum += static_cast<double>(sample) * sample;
    }
    m_pulse = peak;
    m_amplitude = frames > 0 ? static_cast<float>(std::sqrt(sum / (frames * 2))) : 0.0f;
}

void CSoundChannel::mixBlock(float* out, float* scratch, int frames, const SListener& listener)
{
    const bool audible = isAudible();
    // A playing voice refills the tail each block. Once none plays, even if only paused, blocks
    // are still mixed so the effects can ring out, until the tail is used up.
    if (audible) {
        m_tailFrames = kEffectTailFrames;
    } else if (m_effects.empty() || m_tailFrames <= 0) {
        // Without this the meters would keep showing the last block mixed.
        m_pulse = m_amplitude = 0.0f;
        return;
    } else {
        m_tailFrames -= frames;
    }

    SGains gains = balance(m_volume, m_pan);
    if (m_positioned) {
        const Vector3D offset = m_position - listener.position;
        const float distance = offset.Length();
        float pan = m_pan;
        // A sound exactly at the listener has no direction, and dividing by its distance would
        // give NaN.
        if (distance > 0.0f) {
            const Vector3D direction = offset / distance;
            // Rows of the rotation are the listener's axes in world space.
            pan += direction.x * listener.rotation(0, 0) + direction.y * listener.rotation(0, 1) +
                   direction.z * listener.rotation(0, 2);
        }
        // Full volume within a distance of 1, then falling as 1/distance: at 4 a quarter remains.
        gains = balance(m_volume / std::max(1.0f, distance), std::clamp(pan, -1.0f, 1.0f));
    }

    std::memset(scratch, 0, static_cast<size_t>(frames) * 2 * sizeof(float));
    for (CSoundVoice& voice : m_voices) {
        if (voice.state() != CSoundVoice::EState::Playing) continue;
        // File frames per output frame: a 24000 Hz sound at ratio 1 advances by 0.5.
        const double step = static_cast<double>(m_ratio) * voice.sampleRate() / kMixRate;
        voice.mixInto(scratch, frames, step, gains.left, gains.right, m_positioned);
    }
    if (!m_effects.empty()) m_effects.process(scratch, frames);
    // Measured before joining out, so the meters show this channel alone, with its gains and
    // effects.
    measure(scratch, frames);
    for (int i = 0; i < frames * 2; ++i) out[i] += scratch[i];
}

}  // namespace Vurne
