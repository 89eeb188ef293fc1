/*
 * Mounts an archive and opens files on its entries. Each entry file is given the shared archive
 * record, while the destructor closes the archive itself.
 */
#include "Archive/CMountedArchive.h"

#include "Archive/CArchiveEntryFile.h"

namespace Vurne {

std::unique_ptr<IMountedArchive> MountArchive(const std::string& name, const std::string& path,
                                              const ArchiveKey& key, int& result)
{
    std::shared_ptr<SArchive> archive;
    // The caller gets the result code on success as well as on failure.
    result = openArchiveFile(path, key, archive);
    if (result != kArchiveOk) return nullptr;
    return std::make_unique<CMountedArchive>(name, std::move(archive));
}

CMountedArchive::CMountedArchive(std::string name, std::shared_ptr<SArchive> archive)
    : m_name(std::move(name)), m_archive(std::move(archive))
{
}

CMountedArchive::~CMountedArchive()
{
    closeArchive(*m_archive);
}

IFile* CMountedArchive::OpenEntry(const std::string& path)
{
    // Null stands for an unknown name as well as for an entry that could not be opened.
    const SArchiveEntry* entry = findArchiveEntry(*m_archive, path);
    return entry ? CArchiveEntryFile::Open(m_archive, *entry) : nullptr;
}

}  // namespace Vurne
