#include "App/CFile.h"

#include "App/CApp.h"
#include "Vurne/CFile.h"
#include "Vurne/ICore.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"

namespace Vaskel {

namespace {

Vurne::IFileSystem* applicationFileSystem()
{
    const CApp* app = CApp::instance;
    return app && app->core ? app->core->GetFileSystem() : nullptr;
}

}  // namespace

CFile::CFile() = default;

CFile::CFile(const std::string& path)
{
    open(path, 0, 0, 0);
}

CFile::~CFile()
{
    giveBack();
}

void CFile::giveBack()
{
    Vurne::SafeRelease(m_fileSystemFile);
    if (m_plainFile) m_plainFile->Close();
    m_plainFile.reset();
}

int CFile::open(const std::string& path, int reserved, int mode, int flag)
{
    giveBack();
    if (Vurne::IFileSystem* fileSystem = applicationFileSystem()) {
        m_fileSystemFile = fileSystem->Open(path.c_str(), reserved, mode, flag);
        return m_fileSystemFile && m_fileSystemFile->IsOpened() ? 0 : -1;
    }
    m_plainFile = std::make_unique<Vurne::CFile>();
    return m_plainFile->Open(path.c_str(), mode);
}

void CFile::close()
{
    if (m_fileSystemFile)
        m_fileSystemFile->Close();
    else if (m_plainFile)
        m_plainFile->Close();
}

uint32_t CFile::write(const void* bytes, uint32_t count)
{
    if (m_fileSystemFile) return m_fileSystemFile->Write(bytes, count);
    return m_plainFile ? m_plainFile->Write(bytes, count) : 0;
}

uint32_t CFile::read(void* buffer, uint32_t count)
{
    if (m_fileSystemFile) return m_fileSystemFile->Read(buffer, count);
    return m_plainFile ? m_plainFile->Read(buffer, count) : 0;
}

int CFile::seekStart(uint32_t position)
{
    if (m_fileSystemFile) return m_fileSystemFile->SeekStart(position);
    return m_plainFile ? m_plainFile->SeekStart(position) : -1;
}

int CFile::seek(int32_t offset)
{
    if (m_fileSystemFile) return m_fileSystemFile->Seek(offset);
    return m_plainFile ? m_plainFile->Seek(offset) : -1;
}

int CFile::seekEnd(int32_t offset)
{
    if (m_fileSystemFile) return m_fileSystemFile->SeekEnd(offset);
    return m_plainFile ? m_plainFile->SeekEnd(offset) : -1;
}

uint32_t CFile::getPosition()
{
    if (m_fileSystemFile) return m_fileSystemFile->GetFilePosition();
    return m_plainFile ? m_plainFile->GetFilePosition() : 0;
}

uint32_t CFile::getSize()
{
    if (m_fileSystemFile) return m_fileSystemFile->GetFileSize();
    return m_plainFile ? m_plainFile->GetFileSize() : 0;
}

uint32_t CFile::load()
{
    if (m_fileSystemFile) return m_fileSystemFile->Load();
    return m_plainFile ? m_plainFile->Load() : 0;
}

const uint8_t* CFile::getLoadData()
{
    if (m_fileSystemFile) return m_fileSystemFile->GetLoadData();
    return m_plainFile ? m_plainFile->GetLoadData() : nullptr;
}

int CFile::isOpened()
{
    if (m_fileSystemFile) return m_fileSystemFile->IsOpened();
    return m_plainFile ? m_plainFile->IsOpened() : 0;
}

int CFile::flush()
{
    if (m_fileSystemFile) return m_fileSystemFile->Flush();
    return m_plainFile ? m_plainFile->Flush() : -1;
}

}  // namespace Vaskel
