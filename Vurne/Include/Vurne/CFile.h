#pragma once
// A plain file on disk, usable before the core (and its file system) exists.
// It has the operations of IFile (not reference counted: owned by value).
// Paths read "\" as "/" and expand "<TEMP>" and "<APPDATA>".
//
// A write that does not take every byte (a full disk), or a flush that
// fails, marks the file failed; from then on Flush reports failure, so
// whoever finishes the file learns of any write that went wrong.
//
// A file opened for writing by path never cuts the file there: it is a new
// file beside it (Platform/CFileReplacement.h), which takes the path's place
// when it is closed, and only when every write and flush succeeded. A write
// that failed, or a replacement that cannot be finished, leaves the old file
// as it was and no new file beside it, and closing names the path (as it is
// on the disk) and the reason on standard error. A path that holds anything
// but a regular file its user may write is refused when it is opened.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class CFileReplacement;
}

namespace Vurne {

class CFile {
public:
    CFile();
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // mode 0 reads a regular file (never waiting on a FIFO, never opening a
    // device); mode 1 starts a new, empty file for path, opened
    // read-write, that replaces it on Close. 0, or negative on failure (a
    // refused path is named on standard error). An open file is closed
    // first.
    int Open(const char* path, int mode);
    // Takes over descriptor, a file opened read-write, and writes it as mode
    // 1 does (without truncating it, and in place: whoever made it puts it
    // where it belongs); the file closes it. 0, or negative (the descriptor
    // closed) on failure.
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
    // Closes the file; one opened with mode 1 then takes its path's place.
    // 0, or negative when a write or flush failed or the new file could not
    // take its path's place (named on standard error; the old file kept).
    int Close();

private:
    enum class EDirection { None, Reading, Writing };

    int SeekTo(int64_t position);
    // A stream that switches between reading and writing must be
    // repositioned in between; this does it when the direction changes.
    void Turn(EDirection direction);
    void Fail(int error);
    int OpenReplacement(const std::string& path);
    int FinishReplacement();

    std::FILE* m_file = nullptr;
    bool m_writable = false;
    EDirection m_direction = EDirection::None;
    int m_failure = 0;
    std::vector<uint8_t> m_loaded;
    std::unique_ptr<Platform::CFileReplacement> m_replacement;  // mode 1 only
};

}  // namespace Vurne
