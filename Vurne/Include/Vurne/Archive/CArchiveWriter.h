#pragma once
// Writes ".npk" archives (the layout is described in ArchiveReader.h).
//
// Entries are written in name order. An entry of at most one block (128 KiB)
// is a single block read whole; a larger one is cut into 128 KiB blocks. Every
// block is zstd-compressed, or stored raw when compression does not make it
// smaller. The archive is of the checked version: the index and every block,
// raw or compressed, carry a checksum that the reader verifies. Names are
// stored exactly as given: callers choose them (the packer lowers ASCII
// letters so that the reader finds them).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Vurne/Archive/ArchiveKey.h"

namespace Platform {
class CCheckedOutput;
}

namespace Vurne {

class CArchiveWriter {
public:
    explicit CArchiveWriter(const ArchiveKey& key);
    ~CArchiveWriter();
    CArchiveWriter(const CArchiveWriter&) = delete;
    CArchiveWriter& operator=(const CArchiveWriter&) = delete;

    // Adds an entry; false (with `error`) for a name the format cannot hold, a
    // name already added, or contents of 4 GiB or more.
    bool addData(const std::string& storedName, std::vector<uint8_t> contents, std::string& error);
    bool addFile(const std::string& storedName, const std::string& path, std::string& error);

    // Writes the archive through a new file beside it (CFileReplacement.h),
    // so a failure leaves no partial archive behind and nothing else beside
    // it is touched. A failed write is named by its own reason.
    bool write(const std::string& archivePath, std::string& error);

private:
    struct SSource {
        std::string path;  // empty: `contents` holds the bytes
        std::vector<uint8_t> contents;
        uint64_t size = 0;
    };
    bool checkName(const std::string& storedName, std::string& error) const;
    // False when the archive cannot be made (`error` says why) or a write
    // failed (`out` keeps its reason).
    bool writeTo(Platform::CCheckedOutput& out, std::string& error);

    ArchiveKey m_key;
    std::map<std::string, SSource> m_entries;
};

}  // namespace Vurne
