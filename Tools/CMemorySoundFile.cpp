/*
 * Lets libsndfile write a sound file into a byte vector through callbacks that share one position,
 * as a file on disk would. The constructor opens it with `this` as user data, and fileOf turns
 * that pointer back into the object in each callback. The object must therefore outlive the open
 * handle, which finish() or else the destructor closes.
 */
#include "CMemorySoundFile.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

CMemorySoundFile& fileOf(void* self)
{
    return *static_cast<CMemorySoundFile*>(self);
}

}  // namespace

CMemorySoundFile::CMemorySoundFile(SF_INFO info)
{
    SF_VIRTUAL_IO io{&CMemorySoundFile::length, &CMemorySoundFile::seek, &CMemorySoundFile::read,
                     &CMemorySoundFile::write, &CMemorySoundFile::tell};
    m_file = sf_open_virtual(&io, SFM_WRITE, &info, this);
    // There is no handle to ask after a refused open, so the null handle asks for the library's
    // last open error.
    if (!m_file) m_failure = sf_strerror(nullptr);
}

CMemorySoundFile::~CMemorySoundFile()
{
    if (m_file) sf_close(m_file);
}

bool CMemorySoundFile::finish()
{
    if (!m_file) return false;
    const int closed = sf_close(m_file);
    // Cleared before the result is judged, so the destructor cannot close the handle again; a
    // second finish() returns false.
    m_file = nullptr;
    if (closed != 0) m_failure = sf_error_number(closed);
    return closed == 0;
}

sf_count_t CMemorySoundFile::length(void* self)
{
    return static_cast<sf_count_t>(fileOf(self).m_bytes.size());
}

sf_count_t CMemorySoundFile::seek(sf_count_t offset, int whence, void* self)
{
    CMemorySoundFile& file = fileOf(self);
    const sf_count_t base = whence == SEEK_CUR   ? file.m_position
                            : whence == SEEK_END ? static_cast<sf_count_t>(file.m_bytes.size())
                                                 : 0;
    // A position past the end is allowed; write() fills the gap later.
    if (base + offset < 0) return -1;
    file.m_position = base + offset;
    return file.m_position;
}

sf_count_t CMemorySoundFile::read(void* data, sf_count_t count, void* self)
{
    CMemorySoundFile& file = fileOf(self);
    const auto size = static_cast<sf_count_t>(file.m_bytes.size());
    // Past the end the remainder is negative and becomes 0. With 100 bytes, position 90 and count
    // 20, 10 are copied.
    const sf_count_t got = std::clamp<sf_count_t>(size - file.m_position, 0, count);
    if (got > 0) std::memcpy(data, file.m_bytes.data() + file.m_position, static_cast<size_t>(got));
    file.m_position += got;
    return got;
}

// Writes at the position, as a file would: past the end the bytes between
// read as zeros. Memory that runs out is a short write, which libsndfile
// reports; no exception crosses its C code.
sf_count_t CMemorySoundFile::write(const void* data, sf_count_t count, void* self)
{
    CMemorySoundFile& file = fileOf(self);
    const auto end = static_cast<size_t>(file.m_position + count);
    try {
        if (file.m_bytes.size() < end) file.m_bytes.resize(end);
    } catch (const std::exception&) {
        return 0;
    }
    if (count > 0) std::memcpy(file.m_bytes.data() + file.m_position, data, static_cast<size_t>(count));
    file.m_position += count;
    return count;
}

sf_count_t CMemorySoundFile::tell(void* self)
{
    return fileOf(self).m_position;
}
