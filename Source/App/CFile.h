#pragma once
// The engine's one file type. While the application's core has a file
// system, files come from it (mounted archives first, then plain folders);
// before that, from plain files on disk. A CFile that holds no file answers
// every operation with "nothing done": 0 bytes moved, position and size 0,
// no load data, seeks and flush -1.
//
// A CFile may also hold bytes in memory that stand for a part of another
// file from position `base` on: positions and size answer as in that file.
// Records whose words hold absolute positions are built there and written
// out at once, or read from one block read instead of field by field.
//
// Every write is checked: one that does not take all its bytes (a full
// disk) or a failed flush marks the file failed, with the reason, so that a
// file written in place of another is never put there half written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class CFileReplacement;
}
namespace Vurne {
class CFile;
class IFile;
}  // namespace Vurne

namespace Vaskel {

class CFile {
public:
    CFile();
    // Opens path for reading; the outcome shows in isOpened and reads.
    explicit CFile(const std::string& path);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Gives back the file held, then opens path: mode 0 reads, 1 writes a
    // new file that takes path's place when it is closed whole
    // (Vurne/CFile.h). 0, or negative on failure. reserved and flag are
    // passed on (the file system ignores them).
    int open(const std::string& path, int reserved, int mode, int flag);
    // Gives back the file held, then writes (and reads) the new file of a
    // replacement, as mode 1 does. 0, or negative on failure.
    int openReplacement(const Platform::CFileReplacement& replacement);
    // Gives back the file held and holds bytes standing at base; the position
    // starts at base.
    void openBuffer(uint32_t base, std::vector<uint8_t> bytes = {});
    // The bytes held in memory (empty for a file).
    const std::vector<uint8_t>& bufferBytes() const;
    // Closes the file held; a file opened for writing by path then takes
    // that path's place. 0, or negative when a write or flush failed or the
    // new file could not take its path's place (the old file kept, the
    // reason printed).
    int close();
    uint32_t write(const void* bytes, uint32_t count);
    uint32_t read(void* buffer, uint32_t count);
    int seekStart(uint32_t position);
    int seek(int32_t offset);
    int seekEnd(int32_t offset);
    uint32_t getPosition();
    uint32_t getSize();
    // Reads the whole file into memory: the bytes loaded, 0 on failure.
    uint32_t load();
    // The loaded bytes followed by one 0 byte; null before a successful load.
    const uint8_t* getLoadData();
    int isOpened();
    // 0, or negative when this flush or any earlier write or flush failed.
    int flush();
    // The errno of a failed open, or of the first failed write or flush; 0
    // while none failed.
    int failure() const { return m_failure; }

private:
    void giveBack();
    int seekInBuffer(int64_t position);
    void fail(int error);
    uint32_t writeOut(const void* bytes, uint32_t count);

    struct SBuffer {
        std::vector<uint8_t> bytes;
        uint32_t base = 0;
        uint32_t offset = 0;  // the position less base
    };

    Vurne::IFile* m_fileSystemFile = nullptr;  // one reference
    std::unique_ptr<Vurne::CFile> m_plainFile;
    std::unique_ptr<SBuffer> m_buffer;
    int m_failure = 0;
};

}  // namespace Vaskel
