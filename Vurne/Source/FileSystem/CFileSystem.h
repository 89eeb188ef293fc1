#pragma once
// The core's file system: plain folders, and the mounted archives in front
// of them. Reading asks the archives first, the latest mount first (patches
// override earlier archives), then the plain folders; every other operation
// works on plain files only.
#include <memory>
#include <string>
#include <vector>

#include "FileSystem/IMountedArchive.h"
#include "Vurne/IFileSystem.h"

namespace Vurne {

class CFileSystem final : public TRefCounted<IFileSystem> {
public:
    CFileSystem() = default;

    int Mount(const char* archive, const uint8_t* key, const uint32_t* keyLength) override;
    int Unmount(const char* archive) override;
    int IsMounted(const char* archive) override;
    IFile* Open(const char* path, int reserved, int mode, int flag) override;
    int CreateDirectory(const char* path) override;
    int Delete(const char* path) override;
    int Move(const char* source, const char* destination) override;
    int Copy(const char* source, const char* destination, const int* failIfExists) override;
    int GetFileTime(const char* path, int32_t record[8]) override;
    int SystemCall(const char* text) override;

    // A path as the plain operations use it: "\" read as "/", the
    // placeholders expanded; relative paths start at the working folder.
    static std::string PlainPath(const char* path);

private:
    ~CFileSystem() override = default;

    IFile* OpenFromArchives(const std::string& path);

    // Mounted archives, oldest first; Open walks them from the back.
    std::vector<std::unique_ptr<IMountedArchive>> m_archives;
};

}  // namespace Vurne
