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

class CMountedArchive final : public IMountedArchive {
public:
    // The archive file at `path`, mounted under `name`; null, with the reader's
    // result code in `result`, when it cannot be read.
    static std::unique_ptr<CMountedArchive> Mount(const std::string& name, const std::string& path,
                                                  const ArchiveKey& key, int& result);
    ~CMountedArchive() override;

    const std::string& GetName() const override { return m_name; }
    IFile* OpenEntry(const std::string& path) override;

private:
    CMountedArchive(std::string name, std::shared_ptr<SArchive> archive);

    std::string m_name;
    std::shared_ptr<SArchive> m_archive;
};

}  // namespace Vurne
