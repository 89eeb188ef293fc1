/*
 * Serves an archive entry as a file, with the position kept in the entry handle so that both ways
 * of reading share it. Single-block entries go through readWhole into m_data and are copied out
 * from there; other entries are read through the handle on each call. Load fills the same m_data
 * in either case, and m_loaded decides whether GetLoadData may show it.
 */
#include "Archive/CArchiveEntryFile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Vurne {

CArchiveEntryFile* CArchiveEntryFile::Open(const std::shared_ptr<SArchive>& archive,
                                           const SArchiveEntry& entry)
{
    SArchiveHandle* handle = nullptr;
    if (openArchiveEntry(archive, entry, &handle) != kArchiveOk) return nullptr;
    return new CArchiveEntryFile(handle);
}

CArchiveEntryFile::~CArchiveEntryFile()
{
    Close();
}

// The bytes, which the caller reads in, and a 0 after them.
bool CArchiveEntryFile::allocate(Buffer& data, uint32_t size)
{
    try {
        // The sum is made in size_t: in 32 bits a size of 0xFFFFFFFF would wrap to 0. The
        // allocator leaves new bytes unset, hence the explicit 0 at the end.
        data.resize(static_cast<size_t>(size) + 1);
        data[size] = 0;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int CArchiveEntryFile::Close()
{
    closeArchiveEntry(m_handle);
    // Pointers got from GetLoadData end here.
    m_data.clear();
    m_haveWhole = m_loaded = false;
    return 0;
}

bool CArchiveEntryFile::isBackedByBlocks() const
{
    return archiveEntrySizeIsBacked(*m_handle->entry);
}

bool CArchiveEntryFile::readWhole()
{
    if (m_haveWhole) return true;
    const SArchiveEntry& entry = *m_handle->entry;
    if (!isBackedByBlocks()) return false;
    // Read into a local buffer, so that a failed read leaves m_data and m_haveWhole as they were
    // and a later call tries again.
    Buffer data;
    if (!allocate(data, entry.size)) return false;
    if (readArchiveEntryWhole(m_handle->archive.get(), &entry, &m_handle->file, data.data(), entry.size) !=
        kArchiveOk)
        return false;
    m_data = std::move(data);
    m_haveWhole = true;
    return true;
}

uint32_t CArchiveEntryFile::Read(void* buffer, uint32_t count)
{
    if (!m_handle || !buffer) return 0;
    const int64_t before = m_handle->position;
    if (isWhole()) {
        if (!readWhole()) return 0;
        // Needs a position no greater than the size, or the subtraction wraps. At position 90 of
        // 100, a request for 50 moves 10.
        const uint32_t available = m_handle->entry->size - static_cast<uint32_t>(before);
        const uint32_t moved = std::min(count, available);
        if (moved > 0) std::memcpy(buffer, m_data.data() + before, moved);
        m_handle->position += moved;
        return moved;
    }
    // A failed read keeps what was read before it; the position tells how much.
    readArchiveEntry(m_handle, buffer, count);
    return static_cast<uint32_t>(m_handle->position - before);
}

int CArchiveEntryFile::seek(int64_t offset, int origin)
{
    if (!m_handle) return -1;
    return seekArchiveEntry(m_handle, offset, origin) == kArchiveOk ? 0 : -1;
}

int CArchiveEntryFile::SeekStart(uint32_t position)
{
    return seek(position, kArchiveSeekStart);
}
int CArchiveEntryFile::Seek(int32_t offset)
{
    return seek(offset, kArchiveSeekCurrent);
}
// Like a plain file: the position is the size plus the offset, so offsets up to 0.
int CArchiveEntryFile::SeekEnd(int32_t offset)
{
    // Widened before the sign is turned, as the lowest int32_t has no positive counterpart.
    return seek(-static_cast<int64_t>(offset), kArchiveSeekEnd);
}

uint32_t CArchiveEntryFile::GetFilePosition()
{
    return m_handle ? static_cast<uint32_t>(m_handle->position) : 0;
}
uint32_t CArchiveEntryFile::GetFileSize()
{
    return m_handle ? m_handle->entry->size : 0;
}

uint32_t CArchiveEntryFile::Load()
{
    m_loaded = false;
    if (!m_handle) return 0;
    const uint32_t size = m_handle->entry->size;
    if (size == 0) return 0;  // as for a plain file: nothing loaded
    if (isWhole()) {
        if (!readWhole()) return 0;
    } else {
        Buffer data;
        if (!isBackedByBlocks() || !allocate(data, size)) return 0;
        // Goes through the public calls, so a failure here leaves the position where the read
        // stopped.
        if (SeekStart(0) != 0 || Read(data.data(), size) != size) return 0;
        m_data = std::move(data);
    }
    // Both ways end at the end of the entry; readWhole itself does not move the position.
    m_handle->position = size;
    m_loaded = true;
    return size;
}

}  // namespace Vurne
