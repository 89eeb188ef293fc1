#include "Sound/CSoundDevice.h"

namespace Vurne {

CSoundDevice::CSoundDevice(bool hasOutput, IFileSystem* fileSystem)
    : m_hasOutput(hasOutput), m_fileSystem(fileSystem)
{
    if (m_fileSystem) m_fileSystem->AddRef();
}

CSoundDevice::~CSoundDevice()
{
    if (m_fileSystem) m_fileSystem->Release();
}

// Injecting a name again replaces its bytes with the file's current ones.
int CSoundDevice::injectSoundFile(const char* name)
{
    if (!m_fileSystem || !name || !*name) return -1;
    IFile* file = m_fileSystem->Open(name, 0, 0, 0);
    if (!file) return -1;
    const uint32_t size = file->Load();
    const uint8_t* data = file->GetLoadData();
    const bool readable = size > 0 && data != nullptr;
    if (readable) m_injected[name].assign(data, data + size);
    file->Release();
    return readable ? 0 : -1;
}

int CSoundDevice::ejectSoundFile(const char* name)
{
    if (!name) return -1;
    return m_injected.erase(name) == 1 ? 0 : -1;
}

}  // namespace Vurne
