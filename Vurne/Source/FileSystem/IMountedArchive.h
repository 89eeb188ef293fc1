#pragma once
// What the file system needs of a mounted archive: its name (as given to
// Mount) and opening an entry by the path the caller asked for.
#include <string>

namespace Vurne {

class IFile;

class IMountedArchive {
public:
    virtual ~IMountedArchive() = default;
    virtual const std::string& GetName() const = 0;
    // The entry for the path exactly as the caller of Open gave it, as an open file (one reference for the
    // caller), or null when the archive has no such entry.
    virtual IFile* OpenEntry(const std::string& path) = 0;
};

}  // namespace Vurne
