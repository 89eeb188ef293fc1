#pragma once
// ISQAppSounds: what the script class SQApp asks of the sound subsystem: the
// application's sound groups and sound-type volumes. Sound implements it and
// the engine's top installs that implementation before any script runs;
// without one, SQApp's sound-group calls do nothing.
namespace Vaskel::Squirrel {

class ISQAppSounds {
public:
    // The installed implementation, or null.
    static ISQAppSounds* installed;

    virtual ~ISQAppSounds() = default;

    virtual void defineSoundGroup(const char* name) = 0;
    // Tweens the volume of a sound type (of a defined group) from its
    // present value to volume, already checked and clamped to 0..1.
    virtual void setSoundTypeVolume(int type, float volume, unsigned durationMs, int easing) = 0;
    virtual void setSoundGroupVolume(const char* name, float volume, unsigned durationMs, int easing) = 0;
};

}  // namespace Vaskel::Squirrel
