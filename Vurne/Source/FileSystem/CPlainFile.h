#pragma once
// A plain file handed out by the file system: Vurne::CFile behind the
// reference-counted IFile interface.
#include <string>

#include "Vurne/CFile.h"
#include "Vurne/IFile.h"

namespace Vurne {

class CPlainFile final : public TRefCounted<IFile> {
public:
    // The opened file, or null when it cannot be opened.
    static CPlainFile* Open(const std::string& path, int mode);

    uint32_t Read(void* buffer, uint32_t count) override { return m_file.Read(buffer, count); }
    uint32_t Write(const void* buffer, uint32_t count) override { return m_file.Write(buffer, count); }
    int SeekStart(uint32_t position) override { return m_file.SeekStart(position); }
    int Seek(int32_t offset) override { return m_file.Seek(offset); }
    int SeekEnd(int32_t offset) override { return m_file.SeekEnd(offset); }
    uint32_t GetFilePosition() override { return m_file.GetFilePosition(); }
    uint32_t GetFileSize() override { return m_file.GetFileSize(); }
    uint32_t Load() override { return m_file.Load(); }
    const uint8_t* GetLoadData() override { return m_file.GetLoadData(); }
    int IsOpened() override { return m_file.IsOpened(); }
    int Flush() override { return m_file.Flush(); }
    int Close() override { return m_file.Close(); }

private:
    CPlainFile() = default;
    ~CPlainFile() override = default;

    CFile m_file;
};

}  // namespace Vurne
