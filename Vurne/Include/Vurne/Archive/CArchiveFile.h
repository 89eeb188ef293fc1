#pragma once
// A read-only archive file. Reads name their absolute offset, so the handles
// and the reader thread that share one archive never share a file position.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vurne {

class CArchiveFile {
public:
    CArchiveFile() = default;
    ~CArchiveFile();
    CArchiveFile(const CArchiveFile&) = delete;
    CArchiveFile& operator=(const CArchiveFile&) = delete;

    // Opens an existing regular file for reading; false when it cannot.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return m_descriptor >= 0; }
    // The size when the file was opened.
    uint64_t size() const { return m_size; }
    // Reads exactly `length` bytes at `offset`; false on an error or a short read.
    bool readAt(uint64_t offset, void* data, size_t length) const;

private:
    int m_descriptor = -1;
    uint64_t m_size = 0;
};

}  // namespace Vurne
