#pragma once
// ISoundDevice: the software mixer behind every sound of the game. Channels
// are integers; the mixer is a pull function that the audio back end (or a
// test) drains. Its operations keep the lower-camel names the engine uses.
#include "Vurne/IInterface.h"

namespace Vurne {

class ISoundDevice : public IInterface {
public:
    // 0 when no audio output could be opened (start-up then warns); a
    // headless run counts its pulled sink as a playback device.
    virtual int hasPlaybackDevice() = 0;

    // Reads a sound file once and keeps it by name, so later plays of that
    // name need no file access: 0, or negative when the file is unreadable.
    virtual int injectSoundFile(const char* name) = 0;
    // Drops a kept file: 0, or negative when the name was not injected.
    virtual int ejectSoundFile(const char* name) = 0;
};

}  // namespace Vurne
