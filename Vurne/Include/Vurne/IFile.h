#pragma once
// An open file of the file system: a plain file or an archive entry.
// Positions are absolute byte offsets; reads come back short at the end.
#include <cstdint>

#include "Vurne/IInterface.h"

namespace Vurne {

class IFile : public IInterface {
public:
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;         // bytes read
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;  // bytes written; 0 for archive entries
    virtual int SeekStart(uint32_t position) = 0;                    // 0, or negative (position kept)
    virtual int Seek(int32_t offset) = 0;                            // relative to the current position
    virtual int SeekEnd(int32_t offset) = 0;                         // relative to the end
    virtual uint32_t GetFilePosition() = 0;
    virtual uint32_t GetFileSize() = 0;
    // Reads the whole file into memory; the bytes loaded, 0 on failure.
    virtual uint32_t Load() = 0;
    // The loaded bytes followed by one 0 byte; null before a successful Load.
    virtual const uint8_t* GetLoadData() = 0;
    virtual int IsOpened() = 0;
    virtual int Flush() = 0;  // 0, or negative
    // 0, or negative when a written file could not be finished: a write or
    // flush failed, or a plain file's new contents could not take its
    // path's place (the old file then stays, and the reason is printed).
    virtual int Close() = 0;
};

}  // namespace Vurne
