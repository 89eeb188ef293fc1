/*
 * Serves byte ranges of a font file that stays open, loading it in parts of 131072 bytes on
 * demand. Read opens the file and passes its reference to the new object. From then on copy takes
 * the lock, has readPart load each part the range touches, and copies out of one buffer as large
 * as the file.
 */
#include "Font/CFontFileBytes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"

namespace Vurne {

std::shared_ptr<const CFontFileBytes> CFontFileBytes::Read(IFileSystem* fileSystem, const std::string& path)
{
    if (!fileSystem) return nullptr;
    IFile* file = fileSystem->Open(path.c_str(), 0, 0, 0);
    if (!file) return nullptr;
    const uint32_t size = file->GetFileSize();
    if (size == 0) {
        file->Release();
        return nullptr;
    }
    return std::shared_ptr<const CFontFileBytes>(new CFontFileBytes(file, size));
}

// The division rounds up so that a short last part gets an entry: 300000 bytes make three parts,
// the last of 37856.
CFontFileBytes::CFontFileBytes(IFile* file, size_t size)
    : m_file(file), m_size(size), m_parts((size + kPartSize - 1) / kPartSize, EPart::Unread)
{
}

CFontFileBytes::~CFontFileBytes()
{
    m_file->Release();
}

bool CFontFileBytes::readPart(size_t part) const
{
    // A part that failed once stays failed and is not read again.
    if (m_parts[part] != EPart::Unread) return m_parts[part] == EPart::Read;
    if (!m_bytes) {
        // Untouched memory costs nothing: only the parts read are paid for.
        m_bytes.reset(new (std::nothrow) uint8_t[m_size]);
        // The part is still Unread here, so a later call tries the allocation again.
        if (!m_bytes) return false;
    }
    const size_t start = part * kPartSize;
    const uint32_t length = static_cast<uint32_t>(std::min(kPartSize, m_size - start));
    const bool read = m_file->SeekStart(static_cast<uint32_t>(start)) == 0 &&
                      m_file->Read(m_bytes.get() + start, length) == length;
    m_parts[part] = read ? EPart::Read : EPart::Failed;
    return read;
}

bool CFontFileBytes::copy(size_t offset, uint8_t* destination, size_t count) const
{
    // Compared by subtraction, because offset + count could wrap around.
    if (offset > m_size || count > m_size - offset) return false;
    if (count == 0) return true;
    std::lock_guard<std::mutex> lock(m_lock);
    // The last byte decides the last part: 100 bytes at 131000 end at 131099 and need parts 0 and
    // 1. A count of zero would underflow here, so it has returned already.
    for (size_t part = offset / kPartSize; part <= (offset + count - 1) / kPartSize; ++part)
        if (!readPart(part)) return false;
    std::memcpy(destination, m_bytes.get() + offset, count);
    return true;
}

}  // namespace Vurne
