/*
 * Serves reads of an IFile from a window held in memory, so that small reads need not each reach
 * the file. Seeks only move a position, checked against the size taken at construction; Read
 * copies from the window and refills it when the position lies outside.
 */
#include "Vurne/CFileAccessCash.h"

#include <algorithm>
#include <cstring>

#include "Vurne/IFile.h"

namespace Vurne {

CFileAccessCash::CFileAccessCash(IFile* file) : m_file(file)
{
    if (!m_file) return;
    m_file->AddRef();
    m_size = m_file->GetFileSize();
}

CFileAccessCash::~CFileAccessCash()
{
    if (m_file) m_file->Release();
}

int CFileAccessCash::SeekStart(uint32_t position)
{
    if (position > m_size) return -1;
    m_position = position;
    return 0;
}

int CFileAccessCash::Seek(int32_t offset)
{
    const int64_t target = static_cast<int64_t>(m_position) + offset;
    if (target < 0 || target > m_size) return -1;
    m_position = static_cast<uint32_t>(target);
    return 0;
}

bool CFileAccessCash::fill(uint32_t position)
{
    m_window.clear();
    m_windowStart = position;
    if (!m_file || m_file->SeekStart(position) < 0) return false;
    const uint32_t want = std::min(kWindowSize, m_size - position);
    m_window.resize(want);
    const uint32_t got = m_file->Read(m_window.data(), want);
    // Cut to the bytes really read, so a short read never passes the zero-filled rest off as file
    // data.
    m_window.resize(got);
    return got > 0;
}

uint32_t CFileAccessCash::Read(void* buffer, uint32_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    while (copied < count && m_position < m_size) {
        // The start is compared first because the unsigned subtraction would wrap for a position
        // before the window.
        const bool inWindow = m_position >= m_windowStart && m_position - m_windowStart < m_window.size();
        if (!inWindow && !fill(m_position)) break;
        const uint32_t offset = m_position - m_windowStart;
        const uint32_t step = std::min(count - copied, static_cast<uint32_t>(m_window.size()) - offset);
        std::memcpy(out + copied, m_window.data() + offset, step);
        copied += step;
        m_position += step;
    }
    return copied;
}

}  // namespace Vurne
