#include "Font/CFontFileBytes.h"

#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"

namespace Vurne {

std::shared_ptr<const CFontFileBytes> CFontFileBytes::Read(IFileSystem* fileSystem, const std::string& path)
{
    if (!fileSystem) return nullptr;
    IFile* file = fileSystem->Open(path.c_str(), 0, 0, 0);
    if (!file) return nullptr;
    const uint32_t loaded = file->Load();
    const uint8_t* data = file->GetLoadData();
    if (loaded == 0 || loaded != file->GetFileSize() || !data) {
        file->Release();
        return nullptr;
    }
    return std::shared_ptr<const CFontFileBytes>(new CFontFileBytes(file, data, loaded));
}

CFontFileBytes::~CFontFileBytes()
{
    m_file->Release();
}

}  // namespace Vurne
