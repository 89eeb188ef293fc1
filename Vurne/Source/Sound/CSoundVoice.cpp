#include "CSoundVoice.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Vurne {

namespace {

constexpr int64_t kWindowFrames = 1024;
constexpr int64_t kUnknownEnd = std::numeric_limits<int64_t>::max();

}  // namespace

void CSoundVoice::attach(std::shared_ptr<const SSoundData> data)
{
    m_data = std::move(data);
    m_decoder.reset();
    m_state = EState::Stopped;
}

void CSoundVoice::attach(std::unique_ptr<CSoundDecoder> decoder)
{
    m_decoder = std::move(decoder);
    m_data.reset();
    m_state = EState::Stopped;
}

int64_t CSoundVoice::fileFrames() const
{
    if (m_data) return m_data->frameCount();
    return m_decoder ? m_decoder->headerFrames() : 0;
}

int CSoundVoice::sampleRate() const
{
    if (m_data) return m_data->sampleRate;
    return m_decoder ? m_decoder->sampleRate() : 48000;
}

// End 0 is the file's end; points past the end are clamped, and a start not
// before the end loops the whole file.
void CSoundVoice::resolveLoop(const SLoopSettings& loop)
{
    const int64_t known = fileFrames();
    const int64_t fileEnd = known > 0 ? known : kUnknownEnd;
    int64_t start = std::clamp<int64_t>(loop.start, 0, fileEnd);
    int64_t end = loop.end <= 0 ? fileEnd : std::min<int64_t>(loop.end, fileEnd);
    if (start >= end) {
        start = 0;
        end = fileEnd;
    }
    m_loopStart = start;
    m_loopEnd = end;
    m_passesLeft = loop.mode <= 0 ? 0 : loop.mode;
}

void CSoundVoice::start(int64_t frame, const SLoopSettings& loop)
{
    if (!m_data && !m_decoder) return;
    resolveLoop(loop);
    seek(frame);
    m_state = EState::Playing;
}

void CSoundVoice::pause()
{
    if (m_state == EState::Playing) m_state = EState::Paused;
}

void CSoundVoice::resume()
{
    if (m_state == EState::Paused) m_state = EState::Playing;
}

void CSoundVoice::setLoop(const SLoopSettings& loop)
{
    resolveLoop(loop);
}

void CSoundVoice::seek(int64_t frame)
{
    const int64_t known = fileFrames();
    m_cursor = std::clamp<int64_t>(frame, 0, known > 0 ? known : frame < 0 ? 0 : frame);
    if (m_decoder) m_decoder->seek(m_cursor);
    m_sourceEnded = false;
    m_emptyJump = false;
    m_windowFrames = 0;
    m_position = 0.0;
}

int64_t CSoundVoice::playFrame() const
{
    const int64_t ahead = m_windowFrames - static_cast<int64_t>(m_position);
    return std::max<int64_t>(0, m_cursor - ahead);
}

int64_t CSoundVoice::fetch(float* out, int64_t frame, int64_t frames)
{
    if (m_data) {
        const int64_t available = std::max<int64_t>(0, m_data->frameCount() - frame);
        const int64_t taken = std::min(frames, available);
        if (taken > 0) std::memcpy(out, m_data->frames.data() + frame * 2, static_cast<size_t>(taken) * 8);
        return taken;
    }
    return m_decoder->read(out, frames);
}

// Frames in play order: every pass but the last ends at the loop end and the
// next starts at the loop start; the last plays on to the file's end.
int64_t CSoundVoice::readFrames(float* out, int64_t frames)
{
    int64_t produced = 0;
    while (produced < frames && !m_sourceEnded) {
        const bool lastPass = m_passesLeft == 1;
        const int64_t segmentEnd = lastPass ? kUnknownEnd : m_loopEnd;
        if (m_cursor < segmentEnd) {
            const int64_t wanted = std::min(frames - produced, segmentEnd - m_cursor);
            const int64_t got = fetch(out + produced * 2, m_cursor, wanted);
            m_cursor += got;
            produced += got;
            if (got > 0) m_emptyJump = false;
            if (got == wanted) continue;
        }
        // The segment or the file ended here. A jump that reads nothing
        // (a stream that cannot give its loop start again) ends the voice.
        if (lastPass || m_emptyJump) {
            m_sourceEnded = true;
            break;
        }
        m_cursor = m_loopStart;
        if (m_decoder) m_decoder->seek(m_cursor);
        if (m_passesLeft > 1) --m_passesLeft;
        m_emptyJump = true;
    }
    return produced;
}

// Keeps the frame under the position and reads on behind it; after the
// source's last frame comes one silent frame, which the voice ends on.
bool CSoundVoice::refillWindow()
{
    const auto windowFloats = static_cast<size_t>(kWindowFrames + 1) * 2;
    if (m_window.size() < windowFloats) m_window.resize(windowFloats);
    const int64_t keep = static_cast<int64_t>(m_position);
    const int64_t left = std::max<int64_t>(0, m_windowFrames - keep);
    if (left > 0 && keep > 0)
        std::memmove(m_window.data(), m_window.data() + keep * 2, static_cast<size_t>(left) * 8);
    // A step longer than the window skips frames that were never read.
    int64_t skip = std::max<int64_t>(0, keep - m_windowFrames);
    m_position -= static_cast<double>(keep);
    m_windowFrames = left;
    while (skip > 0 && !m_sourceEnded) {
        const int64_t got = readFrames(m_window.data() + left * 2, std::min(skip, kWindowFrames - left));
        skip -= got;
    }
    if (m_sourceEnded) return false;
    const int64_t got = readFrames(m_window.data() + m_windowFrames * 2, kWindowFrames - m_windowFrames);
    m_windowFrames += got;
    if (m_sourceEnded) {
        m_window[static_cast<size_t>(m_windowFrames) * 2] = 0.0f;
        m_window[static_cast<size_t>(m_windowFrames) * 2 + 1] = 0.0f;
        ++m_windowFrames;
    }
    return true;
}

void CSoundVoice::mixInto(float* out, int frames, double step, float leftGain, float rightGain, bool mono)
{
    int done = 0;
    while (done < frames && m_state == EState::Playing) {
        if (static_cast<int64_t>(m_position) + 1 >= m_windowFrames) {
            if (!refillWindow()) {
                m_state = EState::Stopped;
                break;
            }
            continue;
        }
        const float* window = m_window.data();
        double position = m_position;
        const double limit = static_cast<double>(m_windowFrames - 1);
        for (; done < frames && position < limit; ++done, position += step) {
            const int64_t i = static_cast<int64_t>(position);
            const float t = static_cast<float>(position - static_cast<double>(i));
            const float* a = window + i * 2;
            float left = a[0] + (a[2] - a[0]) * t;
            float right = a[1] + (a[3] - a[1]) * t;
            if (mono) left = right = (left + right) * 0.5f;
            out[done * 2] += left * leftGain;
            out[done * 2 + 1] += right * rightGain;
        }
        m_position = position;
    }
}

}  // namespace Vurne
