// Mounting: the header and the index are read, checked and filed; nothing of
// a refused archive stays in the list.
#include "Vurne/Archive/CArchiveList.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "Vurne/Archive/Aes.h"

namespace Vurne {

namespace {

// Reads little-endian fields off the deciphered index; every read is checked
// against the index's end, so a count or length that runs past it is refused.
class CIndexCursor {
public:
    CIndexCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool has(size_t count) const { return count <= m_size - m_at; }
    bool readU8(uint8_t& value) { return readLittleEndian(1, value); }
    bool readU16(uint16_t& value) { return readLittleEndian(2, value); }
    bool readU32(uint32_t& value) { return readLittleEndian(4, value); }
    bool readU64(uint64_t& value) { return readLittleEndian(8, value); }
    bool readBytes(void* out, size_t count)
    {
        if (!has(count)) return false;
        if (count > 0) std::memcpy(out, m_data + m_at, count);
        m_at += count;
        return true;
    }
    const uint8_t* take(size_t count)
    {
        if (!has(count)) return nullptr;
        const uint8_t* at = m_data + m_at;
        m_at += count;
        return at;
    }

private:
    template <typename T>
    bool readLittleEndian(size_t count, T& value)
    {
        if (!has(count)) return false;
        value = 0;
        for (size_t i = 0; i < count; ++i)
            value |= static_cast<T>(static_cast<T>(m_data[m_at + i]) << (8 * i));
        m_at += count;
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

uint32_t loadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads one entry record into the archive's pools, whose capacities the
// index bounds, so they never move.
int readEntryRecord(CIndexCursor& index, SArchive& archive)
{
    uint8_t flag = 0;
    uint16_t nameLength = 0;
    if (!index.readU8(flag) || !index.readU16(nameLength)) return kArchiveNotReadable;
    if (nameLength > kArchiveMaxNameField) return kArchiveNotReadable;
    const uint8_t* nameBytes = index.take(nameLength);
    if (!nameBytes) return kArchiveNotReadable;
    const size_t cut = std::find(nameBytes, nameBytes + nameLength, 0) - nameBytes;
    // A name must fit the 260-byte name buffer with its terminator.
    if (cut >= kArchiveNameBufferSize) return kArchiveNotReadable;

    SArchiveEntry entry;
    const size_t nameAt = archive.namePool.size();
    archive.namePool.insert(archive.namePool.end(), nameBytes, nameBytes + cut);
    entry.name = std::string_view(archive.namePool.data() + nameAt, cut);
    entry.flag = flag != 0 ? 1 : 0;
    if (!index.readU32(entry.size) || !index.readBytes(entry.data.data(), entry.data.size()) ||
        !index.readU32(entry.blockCount))
        return kArchiveNotReadable;
    if (!index.has(static_cast<uint64_t>(entry.blockCount) * kArchiveBlockRecordSize))
        return kArchiveNotReadable;
    const size_t blocksAt = archive.blockPool.size();
    for (uint32_t i = 0; i < entry.blockCount; ++i) {
        SArchiveBlock block{};
        index.readU64(block.offset);
        index.readU32(block.storedSize);
        index.readU32(block.compressedSize);
        index.readU32(block.decodedSize);
        archive.blockPool.push_back(block);
    }
    entry.blocks = std::span<const SArchiveBlock>(archive.blockPool.data() + blocksAt, entry.blockCount);
    archive.entries.push_back(entry);
    return kArchiveOk;
}

int readArchive(SArchive& archive, const ArchiveKey& key)
{
    uint8_t header[kArchiveHeaderSize];
    if (!archive.file.readAt(0, header, 28)) return kArchiveReadFailed;
    std::memcpy(archive.magic, header, 4);
    archive.version = loadU32(header + 4);
    std::memcpy(archive.iv, header + 8, 16);
    archive.entryCount = loadU32(header + 24);
    if (std::memcmp(archive.magic, kArchiveMagic, 4) != 0 || archive.version != kArchiveVersion)
        return kArchiveNotReadable;

    if (!archive.file.readAt(28, header + 28, 4) || archive.file.size() < kArchiveHeaderSize)
        return kArchiveReadFailed;
    const uint32_t indexSize = loadU32(header + 28);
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

    CIndexCursor cursor(index.get(), indexSize);
    int result = kArchiveOk;
    for (uint32_t i = 0; i < archive.entryCount && result == kArchiveOk; ++i)
        result = readEntryRecord(cursor, archive);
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
