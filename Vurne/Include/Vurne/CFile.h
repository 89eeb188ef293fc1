#pragma once
// A plain file on disk, usable before the core (and its file system) exists.
// It has the operations of IFile (not reference counted: owned by value).
// Paths read "\" as "/" and expand "<TEMP>" and "<APPDATA>".
//
// A write that does not take every byte (a full disk), or a flush that
// fails, marks the file failed; from then on Flush reports failure, so
// whoever finishes the file learns of any write that went wrong.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace Vurne {

class CFile {
public:
    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // mode 0 reads; mode 1 creates or truncates, opened read-write.
    // 0, or negative on failure. An open file is closed first.
    int Open(const char* path, int mode);
    // Takes over descriptor, a file opened read-write, and writes it as mode
    // 1 does (without truncating it); the file closes it. 0, or negative
    // (the descriptor closed) on failure.
    int OpenDescriptor(int descriptor);
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t count);  // 0 when opened for reading
    int SeekStart(uint32_t position);
    int Seek(int32_t offset);
    int SeekEnd(int32_t offset);
    uint32_t GetFilePosition();
    uint32_t GetFileSize();
    // Reads the whole file; the bytes loaded, 0 on failure or for an empty file.
    uint32_t Load();
    // The loaded bytes followed by one 0 byte; null before a successful Load.
    const uint8_t* GetLoadData() const { return m_loaded.empty() ? nullptr : m_loaded.data(); }
    int IsOpened() const { return m_file != nullptr; }
    // Writes out the buffered bytes: 0, or -1 when this or any earlier write
    // or flush failed.
    int Flush();
    void Close();

private:
    enum class EDirection { None, Reading, Writing };

    int SeekTo(int64_t position);
    // A stream that switches between reading and writing must be
    // repositioned in between; this does it when the direction changes.
    void Turn(EDirection direction);
    void Fail(int error);

    std::FILE* m_file = nullptr;
    bool m_writable = false;
    EDirection m_direction = EDirection::None;
    int m_failure = 0;
    std::vector<uint8_t> m_loaded;
};

}  // namespace Vurne
