/*
 * Writes to a stdio stream it owns and keeps the first error's text for Close to return; once
 * failed, writes and seeks are skipped.
 */
#include "Platform/CCheckedOutput.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>

namespace Platform {

CCheckedOutput::CCheckedOutput(std::FILE* stream) : m_stream(stream) {}

CCheckedOutput::~CCheckedOutput()
{
    if (m_stream) std::fclose(m_stream);
}

void CCheckedOutput::Fail()
{
    // A stream that failed without a reason (none of the calls set one).
    const int reason = errno != 0 ? errno : EIO;
    // A failing fclose after a full disk leaves the text for ENOSPC in place.
    if (m_failure.empty()) m_failure = std::strerror(reason);
}

bool CCheckedOutput::Write(const void* data, std::size_t size)
{
    if (Failed()) return false;
    if (size == 0) return true;
    // Otherwise Fail could report an earlier call's leftover errno.
    errno = 0;
    if (std::fwrite(data, 1, size, m_stream) != size) Fail();
    return !Failed();
}

bool CCheckedOutput::Seek(uint64_t offset)
{
    if (Failed()) return false;
    errno = 0;
    if (::fseeko(m_stream, static_cast<off_t>(offset), SEEK_SET) != 0) Fail();
    return !Failed();
}

std::string CCheckedOutput::Close()
{
    if (!m_stream) return m_failure;
    errno = 0;
    // Buffered bytes may meet a full disk only here, after every Write succeeded.
    if (!Failed() && (std::fflush(m_stream) != 0 || std::ferror(m_stream))) Fail();
    errno = 0;
    const int closed = std::fclose(m_stream);
    // fclose ends the stream even when it fails; the destructor must not close it again.
    m_stream = nullptr;
    if (closed != 0) Fail();
    return m_failure;
}

}  // namespace Platform
