#include "Vurne/CFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

#include "Platform/CFileReplacement.h"
#include "Platform/RegularFileReading.h"
#include "Platform/UserFolders.h"
#include "Util/CoreLog.h"
#include "Util/WritableBytes.h"

namespace Vurne {

std::atomic<int64_t> g_writableBytes{-1};

namespace {

// How many of count bytes the test limit lets through, taking them from it.
uint32_t takeWritableBytes(uint32_t count)
{
    int64_t left = g_writableBytes.load();
    while (left >= 0) {
        const int64_t taken = std::min<int64_t>(left, count);
        if (g_writableBytes.compare_exchange_weak(left, left - taken)) return static_cast<uint32_t>(taken);
    }
    return count;
}

// A stream on the regular file at path, opened as every read by path is
// (never waiting on a FIFO); null when there is none.
std::FILE* openForReading(const std::string& path)
{
    std::string failure;
    const int descriptor = Platform::openRegularFileForReading(path, failure);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = ::fdopen(descriptor, "rb");
    if (!stream) {
        const int reason = errno;
        ::close(descriptor);
        errno = reason;
    }
    return stream;
}

}  // namespace

CFile::CFile() = default;

CFile::~CFile()
{
    Close();
}

int CFile::Open(const char* path, int mode)
{
    Close();
    if (!path || (mode != 0 && mode != 1)) return -1;
    const std::string plainPath = Platform::expandPathPlaceholders(path);
    if (mode == 1) return OpenReplacement(plainPath);
    // Only regular files: opening a folder "succeeds" with fopen but every
    // read then fails, and opening a FIFO waits for a writer.
    m_file = openForReading(plainPath);
    return m_file ? 0 : -1;
}

// The bytes written go to a new file beside path, so that path keeps its
// old contents until the new ones are whole and on the disk.
int CFile::OpenReplacement(const std::string& path)
{
    auto replacement = std::make_unique<Platform::CFileReplacement>(path);
    const int descriptor = replacement->DuplicateDescriptor();
    if (descriptor < 0) {
        const std::string reason =
            replacement->IsOpen() ? std::strerror(errno) : replacement->CreationFailure();
        return ReportFailure("cannot save " + path + ": " + reason);
    }
    if (OpenDescriptor(descriptor) != 0)
        return ReportFailure("cannot save " + path + ": " + std::strerror(errno));
    m_replacement = std::move(replacement);
    return 0;
}

int CFile::OpenDescriptor(int descriptor)
{
    Close();
    if (descriptor < 0) return -1;
    m_file = ::fdopen(descriptor, "w+b");
    if (!m_file) {
        const int reason = errno;
        ::close(descriptor);
        errno = reason;
        return -1;
    }
    m_writable = true;
    return 0;
}

void CFile::Turn(EDirection direction)
{
    if (m_direction != EDirection::None && m_direction != direction) fseeko(m_file, 0, SEEK_CUR);
    m_direction = direction;
}

uint32_t CFile::Read(void* buffer, uint32_t count)
{
    if (!m_file || !buffer || count == 0) return 0;
    Turn(EDirection::Reading);
    return static_cast<uint32_t>(std::fread(buffer, 1, count, m_file));
}

void CFile::Fail(int error)
{
    if (m_failure == 0) m_failure = error != 0 ? error : EIO;
}

uint32_t CFile::Write(const void* buffer, uint32_t count)
{
    if (!m_file || !m_writable || !buffer || count == 0) return 0;
    Turn(EDirection::Writing);
    const uint32_t allowed = takeWritableBytes(count);
    const auto written = static_cast<uint32_t>(std::fwrite(buffer, 1, allowed, m_file));
    if (written < allowed) {
        Fail(errno);
    } else if (allowed < count) {
        errno = ENOSPC;
        Fail(ENOSPC);
    }
    return written;
}

int CFile::SeekTo(int64_t position)
{
    if (!m_file || position < 0 || position > std::numeric_limits<uint32_t>::max()) return -1;
    if (fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) return -1;
    m_direction = EDirection::None;  // a seek allows either direction next
    return 0;
}

int CFile::SeekStart(uint32_t position)
{
    return SeekTo(position);
}

int CFile::Seek(int32_t offset)
{
    if (!m_file) return -1;
    return SeekTo(static_cast<int64_t>(ftello(m_file)) + offset);
}

int CFile::SeekEnd(int32_t offset)
{
    if (!m_file) return -1;
    return SeekTo(static_cast<int64_t>(GetFileSize()) + offset);
}

uint32_t CFile::GetFilePosition()
{
    if (!m_file) return 0;
    const off_t position = ftello(m_file);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

uint32_t CFile::GetFileSize()
{
    if (!m_file) return 0;
    if (m_writable) std::fflush(m_file);  // count bytes still in the buffer
    struct stat status {};
    if (fstat(fileno(m_file), &status) != 0 || status.st_size < 0) return 0;
    if (status.st_size > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(status.st_size);
}

uint32_t CFile::Load()
{
    m_loaded.clear();
    const uint32_t size = GetFileSize();
    if (size == 0 || SeekStart(0) != 0) return 0;
    std::vector<uint8_t> data(static_cast<size_t>(size) + 1, 0);
    if (Read(data.data(), size) != size) return 0;
    m_loaded = std::move(data);
    return size;
}

int CFile::Flush()
{
    if (!m_file) return -1;
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) Fail(errno);
    return m_failure == 0 ? 0 : -1;
}

int CFile::Close()
{
    int result = 0;
    if (m_replacement) {
        result = FinishReplacement();
    } else if (m_file) {
        if (std::fclose(m_file) != 0 && m_writable) Fail(errno);
        result = m_failure == 0 ? 0 : -1;
    }
    m_file = nullptr;
    m_writable = false;
    m_direction = EDirection::None;
    m_failure = 0;
    m_loaded.clear();
    return result;
}

// The new file takes the path's place only when every byte written reached
// it; otherwise it is removed and the old file stays.
int CFile::FinishReplacement()
{
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) Fail(errno);
    if (std::fclose(m_file) != 0) Fail(errno);
    m_file = nullptr;
    std::string failure;
    if (m_failure != 0) {
        failure = std::strerror(m_failure);
        m_replacement->Abandon();
    } else {
        failure = m_replacement->Commit();
    }
    const std::string path = m_replacement->Target().string();
    m_replacement.reset();
    return failure.empty() ? 0 : ReportFailure("cannot save " + path + ": " + failure);
}

}  // namespace Vurne
