#pragma once
// An archive mounted in the core's file system. It owns the archive's record
// and reader thread; unmounting (destroying it) stops the thread and wipes the
// key. Entry files opened from it keep the record alive and read as empty
// once it is unmounted.
#include <memory>
#include <string>

#include "FileSystem/IMountedArchive.h"
#include "Vurne/Archive/ArchiveReader.h"

namespace Vurne {

// Made by MountArchive (FileSystem/IMountedArchive.h) from an opened archive.
class CMountedArchive final : public IMountedArchive {
public:
    CMountedArchive(std::string name, std::shared_ptr<SArchive> archive);
    ~CMountedArchive() override;

    const std::string& GetName() const override { return m_name; }
    IFile* OpenEntry(const std::string& path) override;

private:
    std::string m_name;
    std::shared_ptr<SArchive> m_archive;
};

}  // namespace Vurne
