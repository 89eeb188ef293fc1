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
};

}  // namespace Vurne
