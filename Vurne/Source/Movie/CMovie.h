#pragma once
// CMovie: the middleware's movie player. The clock (CMovieClock) says where
// the movie is; UpdateTexture makes the decoder (CMovieDecoder) catch up
// with it, uploads the frame due and feeds the sound buffer that the mixer
// pulls. Decoding happens only inside UpdateTexture, on the caller's thread.
#include <memory>
#include <string>

#include "Movie/CMovieClock.h"
#include "Movie/MovieFactory.h"
#include "Vurne/IMovie.h"

namespace Vurne {

class CMovieDecoder;
class CMovieSoundBuffer;
class ITexture;

class CMovie final : public TRefCounted<IMovie> {
public:
    explicit CMovie(const SMovieServices& services);
    ~CMovie() override;

    int Open(const char* name, int arg) override;
    int GetWidth() override;
    int GetHeight() override;
    void UpdateTexture(ITexture* texture) override;
    int Play(int count) override;
    int Stop() override;
    int Pause() override;
    int Resume() override;
    int IsPlaying() override;
    int IsPaused() override;
    void SetLoop(int count) override;
    void Seek(int ms) override;
    int GetTime() override;
    int GetTotalTime() override;
    void SetVolume(float gain) override;
    void SetTimeScale(float rate) override;

private:
    void close();
    void syncClock();
    void followClock();
    void upload(ITexture* texture);
    void updateSoundState();

    SMovieServices m_services;
    std::unique_ptr<CMovieDecoder> m_decoder;
    std::shared_ptr<CMovieSoundBuffer> m_sound;
    CMovieClock m_clock;
    float m_rate = 1.0f;
    float m_gain = 1.0f;
    uint32_t m_seenJumps = 0;
    // The last upload: the texture (one reference) and the frame it got.
    ITexture* m_uploadedTexture = nullptr;
    uint64_t m_uploadedSerial = 0;
    int m_uploadedWidth = 0;
    int m_uploadedHeight = 0;
};

}  // namespace Vurne
