#pragma once
// The software mixer. Every back-end type the engine may ask for gets this
// one device; the mixer is pulled by the audio back end or by tests.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Vurne/IFileSystem.h"
#include "Vurne/ISoundDevice.h"

namespace Vurne {

class CSoundDevice final : public TRefCounted<ISoundDevice> {
public:
    // Injected files are read through fileSystem (may be null: nothing can
    // be injected then); the device holds a reference to it.
    explicit CSoundDevice(bool hasOutput, IFileSystem* fileSystem = nullptr);
    ~CSoundDevice() override;

    int hasPlaybackDevice() override { return m_hasOutput ? 1 : 0; }
    int injectSoundFile(const char* name) override;
    int ejectSoundFile(const char* name) override;

private:
    bool m_hasOutput;
    IFileSystem* m_fileSystem;
    std::map<std::string, std::vector<uint8_t>> m_injected;
};

}  // namespace Vurne
