#pragma once
// CSQAppSounds: the sound subsystem's side of SQApp (see
// Script/ISQAppSounds.h): the application's sound groups and sound-type
// volumes; nothing happens while there is no application.
#include "Script/ISQAppSounds.h"

namespace Vaskel::Squirrel {

class CSQAppSounds final : public ISQAppSounds {
public:
    void defineSoundGroup(const char* name) override;
    void setSoundTypeVolume(int type, float volume, unsigned durationMs, int easing) override;
    void setSoundGroupVolume(const char* name, float volume, unsigned durationMs, int easing) override;
};

}  // namespace Vaskel::Squirrel
