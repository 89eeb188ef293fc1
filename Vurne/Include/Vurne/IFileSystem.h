#pragma once
// The core's file system: plain folders and mounted archives.
//
// Plain paths, in every operation: relative to the working folder, "\" read
// as "/", the placeholders "<TEMP>" and "<APPDATA>" expanded to the user's
// temporary and application-data folders. Reading looks in the mounted
// archives first, the latest mount first, then in the plain folders (with a
// case-insensitive match when the exact name is missing). Writing, deleting,
// moving and copying touch plain files only.
#include <cstdint>

#include "Vurne/IFile.h"
#include "Vurne/IInterface.h"

namespace Vurne {

class IFileSystem : public IInterface {
public:
    // Mounts an archive with its 32-byte key: 0, or the negative reader code
    // (-1 cannot open, -2 already mounted, -3 not a readable archive,
    // -6 no key or a length other than 32).
    virtual int Mount(const char* archive, const uint8_t* key, const uint32_t* keyLength) = 0;
    virtual int Unmount(const char* archive) = 0;    // 0, or negative when not mounted
    virtual int IsMounted(const char* archive) = 0;  // 1 or 0

    // mode 0 reads; mode 1 writes a plain file, opened read-write and empty:
    // a new file beside the path that takes its place when it is closed
    // after every write succeeded, so a failed write keeps the old file
    // (CFile.h). A missing parent folder, or a path that holds anything but
    // a regular file its user may write, fails (named on standard error).
    // reserved and flag are ignored. Null on failure; a returned file is
    // open and owned by the caller.
    virtual IFile* Open(const char* path, int reserved, int mode, int flag) = 0;

    // 0 also when the folder exists; creates missing parents; negative on failure.
    virtual int CreateDirectory(const char* path) = 0;
    // Non-zero on success.
    virtual int Delete(const char* path) = 0;
    // Never over anything at the destination, also what appears there
    // while the move runs; 0 on failure, named on standard error.
    virtual int Move(const char* source, const char* destination) = 0;
    // A non-zero *failIfExists refuses an existing destination, also one
    // that appears while the copy runs. Only a
    // regular file is copied, and only over a regular file its user may
    // write (or where nothing is). 0 on failure, with one line on standard
    // error naming the copy and the reason.
    virtual int Copy(const char* source, const char* destination, const int* failIfExists) = 0;

    // 1 when the file exists, filling record with the local time of its last
    // modification: year, month from 0, weekday (0 = Sunday), day, hour,
    // minute, second, millisecond. 0 (record untouched) otherwise.
    virtual int GetFileTime(const char* path, int32_t record[8]) = 0;

    // Opens an http(s) URL, or an existing file or folder under the working
    // or save folder, with the desktop's viewer; anything else is ignored.
    // Never reaches a shell. 0 when a viewer was started, else negative.
    virtual int SystemCall(const char* text) = 0;
};

}  // namespace Vurne
