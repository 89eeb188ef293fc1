#pragma once
// What the file system needs of a mounted archive: its name (as given to
// Mount) and opening an entry by the path the caller asked for; and the
// mounting itself, which the archive reader provides (Archive/, the floor
// above, in CMountedArchive.cpp).
#include <memory>
#include <string>

#include "Vurne/Archive/ArchiveKey.h"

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

// The archive file at `path`, mounted under `name`; null, with the reader's
// result code in `result`, when it cannot be read.
std::unique_ptr<IMountedArchive> MountArchive(const std::string& name, const std::string& path,
                                              const ArchiveKey& key, int& result);

}  // namespace Vurne
