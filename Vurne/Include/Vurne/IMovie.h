#pragma once
// IMovie: one movie file played into a texture, with its sound going to the
// mixer. Made by ICore::GetMovieDevice (a new object per call).
//
// Times are milliseconds. The movie clock runs while playing and not paused,
// at the core clock's pace times the time scale, so a stepped clock gives
// repeatable frames. Before Play the first frame shows; after the last pass
// the last frame stays and IsPlaying answers 0.
#include "Vurne/IInterface.h"

namespace Vurne {

class ITexture;

class IMovie : public IInterface {
public:
    // Opens a file of the core's file system (mounted archives included);
    // arg is ignored. Opening again closes the previous file. Negative on
    // failure: unreadable, no video, a frame size <= 0 or above 16384.
    virtual int Open(const char* name, int arg) = 0;
    virtual int GetWidth() = 0;  // frame size; 0 when nothing is open
    virtual int GetHeight() = 0;

    // Decodes up to the movie clock and writes the frame due, converted to
    // RGBA8 at the texture's size, through Lock/Unlock. Null advances the
    // movie without writing anything.
    virtual void UpdateTexture(ITexture* texture) = 0;

    // count: negative endless, 0 or 1 once, n n passes.
    virtual int Play(int count) = 0;
    virtual int Stop() = 0;    // back to the start
    virtual int Pause() = 0;   // holds the clock
    virtual int Resume() = 0;  // lets it run again
    virtual int IsPlaying() = 0;
    virtual int IsPaused() = 0;
    virtual void SetLoop(int count) = 0;        // passes of the current play, counted as Play
    virtual void Seek(int ms) = 0;              // clamped to 0..GetTotalTime; lands on the exact frame
    virtual int GetTime() = 0;                  // position in the current pass
    virtual int GetTotalTime() = 0;             // length of one pass
    virtual void SetVolume(float gain) = 0;     // clamped to 0..1
    virtual void SetTimeScale(float rate) = 0;  // a negative rate counts as 0
};

}  // namespace Vurne
