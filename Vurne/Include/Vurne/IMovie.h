#pragma once
// IMovie: one opened movie file. The file is read through the core's file
// system; the picture is written into a texture the caller owns, the sound
// goes to the sound device's mixer (silent without one). ICore hands out a new
// movie object per GetMovieDevice call, with one reference.
//
// The movie clock follows ICore::GetTime times the time scale, so a stepped
// test clock steps the movie too. Main thread only: the decoder's own threads
// never call back into the engine.
#include "Vurne/IInterface.h"

namespace Vurne {

class ITexture;

class IMovie : public IInterface {
public:
    // Opens a movie by its file-system name. `arg` is ignored. Negative = failure.
    virtual int Open(const char* name, int arg) = 0;

    // Frame size in pixels (0 before a successful Open).
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;

    // Decodes up to the movie clock and writes the current frame into the
    // texture, scaled to its size. Null advances the clock without an upload.
    virtual void UpdateTexture(ITexture* texture) = 0;

    // count < 0: endless; 0 or 1: once; n: n times.
    virtual int Play(int count) = 0;
    virtual int Stop() = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    virtual int IsPlaying() = 0;
    virtual int IsPaused() = 0;
    // Repeat count, counted as Play's.
    virtual void SetLoop(int count) = 0;

    // Position and length in milliseconds.
    virtual void Seek(int ms) = 0;
    virtual int GetTime() = 0;
    virtual int GetTotalTime() = 0;

    virtual void SetVolume(float gain) = 0;      // 0..1
    virtual void SetTimeScale(float scale) = 0;  // playback rate
};

}  // namespace Vurne
