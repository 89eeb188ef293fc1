/*
 * Reads ranges of one regular file by absolute offset, so no file position is shared between
 * reads.
 */
#include "Vurne/Archive/CArchiveFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/RegularFileReading.h"

namespace Vurne {

CArchiveFile::~CArchiveFile()
{
    close();
}

bool CArchiveFile::open(const std::string& path)
{
    // Closing first means a failed open leaves no descriptor and a size of 0.
    close();
    // An archive put at the path as a FIFO is refused, never waited on.
    std::string failure;
    const int descriptor = Platform::openRegularFileForReading(path, failure);
    if (descriptor < 0) return false;
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    m_size = static_cast<uint64_t>(status.st_size);
    return true;
}

void CArchiveFile::close()
{
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = -1;
    m_size = 0;
}

// True only when the full length was read. After a failure the front of the buffer may already be
// written.
bool CArchiveFile::readAt(uint64_t offset, void* data, size_t length) const
{
    if (m_descriptor < 0) return false;
    uint8_t* out = static_cast<uint8_t*>(data);
    while (length > 0) {
        // off_t is signed, so a larger offset would turn negative in the cast.
        if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
        const ssize_t got = pread(m_descriptor, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // A result of 0 is the end of the file with bytes still wanted, which counts as failure.
        if (got <= 0) return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace Vurne
