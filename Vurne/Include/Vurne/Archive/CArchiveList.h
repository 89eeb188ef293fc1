#pragma once
// A list of mounted archives in mount order. The program's start-up uses one
// process-wide list (the free functions of ArchiveReader.h); the middleware's
// file system keeps a list of its own.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Vurne/Archive/ArchiveReader.h"

namespace Vurne {

enum class EArchiveSearch {
    firstMountedFirst,   // the start-up reader: the first archive that holds the name
    latestMountedFirst,  // the file system: later mounts override earlier ones
};

class CArchiveList {
public:
    CArchiveList() = default;
    ~CArchiveList();
    CArchiveList(const CArchiveList&) = delete;
    CArchiveList& operator=(const CArchiveList&) = delete;

    // Mounts the archive under `name` (compared byte for byte with the mounted
    // ones); the file opened is `path`, or `name` when `path` is empty.
    int mountArchive(const std::string& name, const ArchiveKey& key, const std::string& path = {});
    // Closes one archive and removes it: 0, or kArchiveNotFound.
    int unmountArchive(const std::string& name);
    bool isMounted(const std::string& name) const;
    int closeAllArchives();
    int openArchiveEntry(std::string_view name, SArchiveHandle** out,
                         EArchiveSearch order = EArchiveSearch::firstMountedFirst) const;
    // The mounted archives in mount order.
    std::vector<std::shared_ptr<SArchive>> archives() const;

private:
    struct SMounted {
        std::string name;
        std::shared_ptr<SArchive> archive;
    };
    mutable std::mutex m_lock;
    std::deque<SMounted> m_mounted;
};

// The list behind mountArchive, closeAllArchives and openArchiveEntry(name, out).
CArchiveList& processArchiveList();

}  // namespace Vurne
