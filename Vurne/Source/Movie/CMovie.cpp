/*
 * Plays a movie by letting a clock run and making the decoder catch up with it. Controls such as
 * Play, Pause and Seek first bring the clock to the present, then change it and pause or release
 * the sound to match. UpdateTexture does the decoding: it follows the clock, feeds or skips sound
 * and uploads the picture if it is new. Without an open decoder the controls do nothing or report
 * failure.
 */
#include "Movie/CMovie.h"

#include <climits>
#include <cmath>

#include "Movie/CMovieDecoder.h"
#include "Movie/CMovieSoundBuffer.h"
#include "Sound/CStreamVoices.h"
#include "Util/CoreLog.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/ITexture.h"
#include "Vurne/MediaReport.h"

namespace Vurne {

namespace {

int toMilliseconds(int64_t micros)
{
    // Whole milliseconds, rounded down: 1,999 microseconds give 1. Longer times than an int can
    // hold stay at INT_MAX.
    const int64_t ms = micros / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

IMovie* CreateMovie(const SMovieServices& services)
{
    return new CMovie(services);
}

CMovie::CMovie(const SMovieServices& services)
    : m_services(services), m_clock(services.clock ? services.clock() : 0)
{
    if (m_services.fileSystem) m_services.fileSystem->AddRef();
}

CMovie::~CMovie()
{
    close();
    SafeRelease(m_services.fileSystem);
}

void CMovie::close()
{
    // The voices share ownership of the buffer, so it is detached before this reference is
    // dropped.
    if (m_sound && m_services.voices) m_services.voices->detach(m_sound.get());
    m_sound.reset();
    m_decoder.reset();
    SafeRelease(m_uploadedTexture);
    m_uploadedSerial = 0;
    // A fresh clock forgets position and loops, but the caller's rate is carried over. Taking its
    // jump count as seen keeps the first update from treating the new movie as a jump.
    m_clock = CMovieClock(m_services.clock ? m_services.clock() : 0);
    m_clock.setRate(m_rate);
    m_seenJumps = m_clock.jumpCount();
}

int CMovie::Open(const char* name, int)
{
    // Closing comes before the checks, so a failed open also leaves no movie behind.
    close();
    if (!name) return ReportFailure("movie: no file name");
    if (!m_services.fileSystem) return ReportFailure(std::string("movie \"") + name + "\": no file system");
    auto decoder = std::make_unique<CMovieDecoder>();
    std::string error;
    if (!decoder->open(*m_services.fileSystem, name, m_services.decoderThreads, error)) {
        ReportUnreadableMedia("movie", name, error);
        return -1;
    }
    m_decoder = std::move(decoder);
    m_clock.setLength(m_decoder->length() == CMovieDecoder::kUnknownLength ? 0 : m_decoder->length());
    if (m_decoder->hasSound()) {
        m_sound = std::make_shared<CMovieSoundBuffer>();
        m_sound->setGain(m_gain);
        // The sound stays silent until Play starts the clock and updateSoundState releases it.
        m_sound->setPaused(true);
        if (m_services.voices) m_services.voices->attach(m_sound);
    }
    return 0;
}

int CMovie::GetWidth()
{
    return m_decoder ? m_decoder->width() : 0;
}

int CMovie::GetHeight()
{
    return m_decoder ? m_decoder->height() : 0;
}

void CMovie::syncClock()
{
    m_clock.advanceTo(m_services.clock ? m_services.clock() : 0);
}

void CMovie::updateSoundState()
{
    if (m_sound) m_sound->setPaused(!m_clock.isRunning());
}

// Brings the picture to the clock. The end of the stream can end (or wrap)
// the pass, which moves the clock once more.
void CMovie::followClock()
{
    // Two rounds are enough for one wrap. If an endless movie of unknown length stands at 10.02 s
    // when the stream proves to end at 10.00 s, the clock wraps to 0.02 s and the second round
    // shows that picture.
    for (int round = 0; round < 2; ++round) {
        const uint32_t jumps = m_clock.jumpCount();
        m_decoder->showFrameAt(m_clock.position());
        if (jumps != m_seenJumps) {
            m_seenJumps = jumps;
            m_decoder->skipSoundUntil(m_clock.position());
        }
        const int64_t end = m_decoder->endOfStream();
        if (end < 0) return;
        m_clock.endOfStreamAt(end);
        // No new jump means that the pass goes on or the last one has ended, so the picture shown
        // is the right one.
        if (m_clock.jumpCount() == m_seenJumps) return;
    }
}

void CMovie::UpdateTexture(ITexture* texture)
{
    if (!m_decoder) return;
    syncClock();
    followClock();
    if (m_sound) {
        if (m_clock.isRunning()) {
            m_decoder->decodeSoundUntil(m_clock.position(), *m_sound);
        } else {
            // While the clock stands still, outdated sound packets are dropped instead of being
            // decoded into the buffer.
            m_decoder->skipSoundUntil(m_clock.position());
        }
    }
    updateSoundState();
    if (texture) upload(texture);
}

void CMovie::upload(ITexture* texture)
{
    const int32_t* size = texture->GetSize();
    const int width = size ? size[0] : 0;
    const int height = size ? size[1] : 0;
    const uint64_t serial = m_decoder->frameSerial();
    if (texture == m_uploadedTexture && serial == m_uploadedSerial && width == m_uploadedWidth &&
        height == m_uploadedHeight) {
        return;  // this frame is there already
    }
    if (width <= 0 || height <= 0 || texture->Lock(0, 0) < 0) return;
    uint8_t* pixels = texture->GetData();
    const bool written = pixels && m_decoder->convertCurrent(pixels, width, height, texture->GetPitch());
    texture->Unlock();
    if (!written) return;
    // The new reference is taken before the old one is released. Holding it also keeps the address
    // from passing to another texture, which the comparison above would mistake for this one.
    if (texture != m_uploadedTexture) {
        texture->AddRef();
        SafeRelease(m_uploadedTexture);
        m_uploadedTexture = texture;
    }
    m_uploadedSerial = serial;
    m_uploadedWidth = width;
    m_uploadedHeight = height;
}

int CMovie::Play(int count)
{
    if (!m_decoder) return -1;
    // Without this reading, the time since the last one would count as played once the clock runs.
    syncClock();
    m_clock.play(count);
    updateSoundState();
    return 0;
}

int CMovie::Stop()
{
    if (!m_decoder) return -1;
    syncClock();
    m_clock.stop();
    if (m_sound) m_sound->clear();
    updateSoundState();
    return 0;
}

int CMovie::Pause()
{
    if (!m_decoder) return -1;
    // The movie may have run out since the last reading; syncing first makes Pause report failure
    // then.
    syncClock();
    const bool paused = m_clock.pause();
    updateSoundState();
    return paused ? 0 : -1;
}

int CMovie::Resume()
{
    if (!m_decoder) return -1;
    syncClock();  // the paused time passes without moving the movie
    const bool resumed = m_clock.resume();
    updateSoundState();
    return resumed ? 0 : -1;
}

int CMovie::IsPlaying()
{
    if (!m_decoder) return 0;
    syncClock();
    return m_clock.isPlaying() ? 1 : 0;
}

int CMovie::IsPaused()
{
    // No sync is needed, as passing time neither pauses a clock nor moves a paused one.
    return m_decoder && m_clock.isPaused() ? 1 : 0;
}

void CMovie::SetLoop(int count)
{
    if (!m_decoder) return;
    syncClock();
    m_clock.setLoop(count);
}

void CMovie::Seek(int ms)
{
    if (!m_decoder) return;
    syncClock();
    m_clock.seek(static_cast<int64_t>(ms) * 1000);
    if (m_sound) m_sound->clear();
    updateSoundState();
}

int CMovie::GetTime()
{
    if (!m_decoder) return 0;
    syncClock();
    return toMilliseconds(m_clock.position());
}

int CMovie::GetTotalTime()
{
    if (!m_decoder || !m_clock.hasLength()) return 0;
    return toMilliseconds(m_clock.length());
}

void CMovie::SetVolume(float gain)
{
    m_gain = std::isnan(gain) ? 0.0f : std::fmin(std::fmax(gain, 0.0f), 1.0f);
    if (m_sound) m_sound->setGain(m_gain);
}

void CMovie::SetTimeScale(float rate)
{
    syncClock();  // time so far counts at the old rate
    m_rate = rate;
    m_clock.setRate(rate);
}

}  // namespace Vurne
