#pragma once
// The software mixer. Every back-end type the engine may ask for gets this
// one device; the mixer is pulled by the audio back end or by tests.
#include "Vurne/ISoundDevice.h"

namespace Vurne {

class CSoundDevice final : public TRefCounted<ISoundDevice> {
public:
    explicit CSoundDevice(bool hasOutput) : m_hasOutput(hasOutput) {}

    int hasPlaybackDevice() override { return m_hasOutput ? 1 : 0; }

private:
    bool m_hasOutput;
};

}  // namespace Vurne
