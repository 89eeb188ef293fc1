// Mounting: the header and the index are read, checked and filed; nothing of
// a refused archive stays in the list.
#include "Vurne/Archive/CArchiveList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "ByteIO/CByteReader.h"
#include "Platform/CStopSignalBlock.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/Xxh64.h"

namespace Vurne {

namespace {

// Reads one entry record into the archive's pools, whose capacities the
// index bounds, so they never move.
// Every field is checked against the deciphered index's end, so a count or
// length that runs past it is refused.
int readEntryRecord(ByteIO::CByteReader& index, SArchive& archive)
{
    const uint8_t flag = index.u8();
    const uint16_t nameLength = index.u16();
    if (!index || nameLength > kArchiveMaxNameField) return kArchiveNotReadable;
    const std::span<const uint8_t> name = index.view(nameLength);
    if (!index) return kArchiveNotReadable;
    const uint8_t* nameBytes = name.data();
    const size_t cut = std::find(nameBytes, nameBytes + nameLength, 0) - nameBytes;
    // A name must fit the 260-byte name buffer with its terminator.
    if (cut >= kArchiveNameBufferSize) return kArchiveNotReadable;

    SArchiveEntry entry;
    const size_t nameAt = archive.namePool.size();
    archive.namePool.insert(archive.namePool.end(), nameBytes, nameBytes + cut);
    entry.name = std::string_view(archive.namePool.data() + nameAt, cut);
    entry.flag = flag != 0 ? 1 : 0;
    entry.size = index.u32();
    index.bytes(entry.data.data(), entry.data.size());
    entry.blockCount = index.u32();
    if (!index || !index.fits(entry.blockCount, kArchiveBlockRecordSize)) return kArchiveNotReadable;
    const size_t blocksAt = archive.blockPool.size();
    for (uint32_t i = 0; i < entry.blockCount; ++i) {
        SArchiveBlock block{};
        block.offset = index.u64();
        block.storedSize = index.u32();
        block.compressedSize = index.u32();
        block.decodedSize = index.u32();
        archive.blockPool.push_back(block);
    }
    entry.blocks = std::span<const SArchiveBlock>(archive.blockPool.data() + blocksAt, entry.blockCount);
    archive.entries.push_back(entry);
    return kArchiveOk;
}

// A checked index ends with the XXH64 of its records, seeded with the XXH64
// of the header bytes, so that damage to either is found before any record
// is believed.
bool indexIsIntact(const uint8_t (&header)[kArchiveHeaderSize], const uint8_t* index, uint32_t recordsSize)
{
    uint64_t expected = 0;
    for (uint32_t b = 0; b < kArchiveChecksumSize; ++b)
        expected |= uint64_t(index[recordsSize + b]) << (8 * b);
    return xxh64(index, recordsSize, xxh64(header, sizeof header)) == expected;
}

int readArchive(SArchive& archive, const ArchiveKey& key)
{
    uint8_t header[kArchiveHeaderSize];
    if (!archive.file.readAt(0, header, 28)) return kArchiveReadFailed;
    ByteIO::CByteReader fields(header, sizeof header);
    fields.bytes(archive.magic, 4);
    archive.version = fields.u32();
    fields.bytes(archive.iv, 16);
    archive.entryCount = fields.u32();
    const bool checked = archive.version == kArchiveVersionChecked;
    if (std::memcmp(archive.magic, kArchiveMagic, 4) != 0 ||
        (!checked && archive.version != kArchiveVersionUnchecked))
        return kArchiveNotReadable;

    if (!archive.file.readAt(28, header + 28, 4) || archive.file.size() < kArchiveHeaderSize)
        return kArchiveReadFailed;
    const uint32_t indexSize = fields.u32();
    // The index must lie in the file: a cut file or a bogus size never reaches an allocation.
    if (indexSize > archive.file.size() - kArchiveHeaderSize) return kArchiveReadFailed;
    std::unique_ptr<uint8_t[]> index(new (std::nothrow) uint8_t[std::max<uint32_t>(indexSize, 1)]);
    if (!index) return kArchiveReadFailed;
    if (!archive.file.readAt(kArchiveHeaderSize, index.get(), indexSize)) return kArchiveReadFailed;
    aesCbcDecrypt(key.data(), archive.iv, index.get(), indexSize);

    // Every record takes at least this many bytes of the index, names and block
    // records take no more than the index: the pools are sized once from it.
    constexpr uint32_t kSmallestRecord = 1 + 2 + 4 + kArchiveEntryDataSize + 4;
    archive.entries.reserve(std::min(archive.entryCount, indexSize / kSmallestRecord));
    archive.namePool.reserve(indexSize);
    archive.blockPool.reserve(indexSize / kArchiveBlockRecordSize);

    const uint32_t recordsSize = checked ? indexSize - std::min(indexSize, kArchiveChecksumSize) : indexSize;
    int result = kArchiveOk;
    if (checked && (indexSize < kArchiveChecksumSize || !indexIsIntact(header, index.get(), recordsSize)))
        result = kArchiveNotReadable;
    ByteIO::CByteReader cursor(index.get(), recordsSize);
    for (uint32_t i = 0; i < archive.entryCount && result == kArchiveOk; ++i)
        result = readEntryRecord(cursor, archive);
    // The checksum covers the records and nothing else.
    if (result == kArchiveOk && checked && !cursor.atEnd()) result = kArchiveNotReadable;
    if (result == kArchiveOk && insertArchiveEntries(archive) != kArchiveOk) result = kArchiveNotReadable;
    wipeArchiveKey(index.get(), indexSize);
    if (result == kArchiveOk) archive.key = key;
    return result;
}

}  // namespace

int openArchiveFile(const std::string& path, const ArchiveKey& key, std::shared_ptr<SArchive>& archive)
{
    auto opened = std::make_shared<SArchive>();
    opened->path = path;
    if (!opened->file.open(path)) return kArchiveCannotOpen;
    const int result = readArchive(*opened, key);
    if (result != kArchiveOk) return result;  // the record closes its file as it goes

    opened->running.store(true);
    try {
        // The reader holds the ending signals back: the thread that makes
        // and renames new files takes them.
        const Platform::CStopSignalBlock heldFromReader;
        opened->readerThread = std::thread(archiveReaderThread, opened.get());
    } catch (const std::system_error&) {
        return kArchiveCannotOpen;
    }
    archive = std::move(opened);
    return kArchiveOk;
}

CArchiveList::~CArchiveList()
{
    closeAllArchives();
}

int CArchiveList::mountArchive(const std::string& name, const ArchiveKey& key, const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const SMounted& mounted : m_mounted)
        if (mounted.name == name) return kArchiveAlreadyMounted;

    std::shared_ptr<SArchive> archive;
    const int result = openArchiveFile(path.empty() ? name : path, key, archive);
    if (result != kArchiveOk) return result;
    m_mounted.push_back({name, std::move(archive)});
    return kArchiveOk;
}

int CArchiveList::unmountArchive(const std::string& name)
{
    std::shared_ptr<SArchive> archive;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_mounted.begin(); it != m_mounted.end(); ++it)
            if (it->name == name) {
                archive = std::move(it->archive);
                m_mounted.erase(it);
                break;
            }
    }
    if (!archive) return kArchiveNotFound;
    closeArchive(*archive);
    return kArchiveOk;
}

bool CArchiveList::isMounted(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const SMounted& mounted : m_mounted)
        if (mounted.name == name) return true;
    return false;
}

int CArchiveList::closeAllArchives()
{
    std::deque<SMounted> closing;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        closing.swap(m_mounted);
    }
    for (SMounted& mounted : closing) closeArchive(*mounted.archive);
    return kArchiveOk;
}

int CArchiveList::openArchiveEntry(std::string_view name, SArchiveHandle** out, EArchiveSearch order) const
{
    if (!out || *out) return kArchiveInvalidArgument;
    std::shared_ptr<SArchive> archive;
    const SArchiveEntry* entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const size_t count = m_mounted.size();
        for (size_t i = 0; i < count && !entry; ++i) {
            const SMounted& mounted =
                m_mounted[order == EArchiveSearch::firstMountedFirst ? i : count - 1 - i];
            entry = findArchiveEntry(*mounted.archive, name);
            if (entry) archive = mounted.archive;
        }
    }
    if (!entry) return kArchiveNotFound;
    return Vurne::openArchiveEntry(archive, *entry, out);
}

std::vector<std::shared_ptr<SArchive>> CArchiveList::archives() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::shared_ptr<SArchive>> result;
    for (const SMounted& mounted : m_mounted) result.push_back(mounted.archive);
    return result;
}

CArchiveList& processArchiveList()
{
    static CArchiveList list;
    return list;
}

int mountArchive(const std::string& name, const ArchiveKey& key)
{
    return processArchiveList().mountArchive(name, key);
}
int closeAllArchives()
{
    return processArchiveList().closeAllArchives();
}
int openArchiveEntry(std::string_view name, SArchiveHandle** out)
{
    return processArchiveList().openArchiveEntry(name, out);
}

}  // namespace Vurne
