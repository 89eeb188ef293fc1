#pragma once
// CArchiveExtractor: npkpack's extract command, which writes every entry of
// an archive under a folder.
//
// Each entry is written beside its target first (Platform::CFileReplacement)
// and takes the target's name only once it has come out whole and is on the
// disk, so a damaged entry leaves no half file and never replaces a file
// already there; nothing else in the folder is touched, and nothing outside
// it. The folder is opened once and every entry's folder walked to from it,
// one part at a time, never following a symbolic link and making the
// folders that are missing: an entry whose way or whose own name holds a
// link, also one planted while it is written (up to the replacement's last
// look before its rename), is skipped, never written through. A name that
// is not a relative path inside the folder is skipped too. Each entry not
// extracted is named on standard error ("npkpack: ...").
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/ArchiveReader.h"

class CArchiveExtractor {
public:
    // What tests run at a chosen moment of an extraction; null in the
    // packer. `entrySynced` runs once an entry's new file is whole and on
    // the disk, before the last look at its target (the path given): tests
    // put something at the target there.
    struct STestHooks {
        std::function<void(const std::filesystem::path& target)> entrySynced;
    };
    void setTestHooks(STestHooks hooks) { m_hooks = std::move(hooks); }

    // Extracts the archive, read with `key`, into `folder`, which is made
    // where it is missing: 0 once every entry came out, else 1 (a damaged
    // archive, a damaged or refused entry), each failure named.
    int extract(const Vurne::ArchiveKey& key, const std::string& archive, const std::string& folder) const;

private:
    std::string extractEntry(const std::shared_ptr<Vurne::SArchive>& archive,
                             const Vurne::SArchiveEntry& entry, int root,
                             const std::filesystem::path& folder) const;
    std::string writeEntry(const std::shared_ptr<Vurne::SArchive>& archive, const Vurne::SArchiveEntry& entry,
                           int entryFolder, const std::filesystem::path& target, int& result) const;

    STestHooks m_hooks;
};
