#pragma once
// CFileAccessCash: a reading cache over an open file. It keeps the file alive
// (one reference) and serves reads from a 64 KiB window that it refills
// around the requested position, so a reader that steps through a file a
// few bytes at a time (seeking back and forth inside the window) touches the
// file only once per window.
#include <cstdint>
#include <vector>

namespace Vurne {

class IFile;

class CFileAccessCash {
public:
    static constexpr uint32_t kWindowSize = 64 * 1024;

    explicit CFileAccessCash(IFile* file);
    ~CFileAccessCash();
    CFileAccessCash(const CFileAccessCash&) = delete;
    CFileAccessCash& operator=(const CFileAccessCash&) = delete;

    // Moves to an absolute position; 0, or negative past the end (position kept).
    int SeekStart(uint32_t position);
    // Moves relative to the current position; 0, or negative when the result
    // would lie before the start or past the end (position kept).
    int Seek(int32_t offset);
    // Copies up to count bytes from the current position; the bytes copied
    // (short at the end of the file).
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t GetFileSize() const { return m_size; }
    uint32_t GetPosition() const { return m_position; }

private:
    // Loads the window that starts at position; false when nothing could be read.
    bool fill(uint32_t position);

    IFile* m_file = nullptr;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
    uint32_t m_windowStart = 0;
    std::vector<uint8_t> m_window;
};

}  // namespace Vurne
