/*
 * Puts one file interface over three backings: a file of the core's file system, a plain file, or
 * a memory buffer standing for the part of a file that starts at a base position. Each way of
 * opening first gives back what was held, so only one backing is in use at a time, and the other
 * methods pass the call on to it. The first failed open, write or flush is remembered until the
 * next opening. A caller can therefore write a whole record and ask flush() once at the end
 * whether all of it went through.
 */
#include "App/CFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "App/CApp.h"
#include "Platform/CFileReplacement.h"
#include "Vurne/CFile.h"
#include "Vurne/ICore.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"

namespace Vaskel {

namespace {

// Asked anew at every open: without an application or a core the answer is null, and open() then
// takes a plain file.
Vurne::IFileSystem* applicationFileSystem()
{
    const CApp* app = CApp::instance;
    return app && app->core ? app->core->GetFileSystem() : nullptr;
}

}  // namespace

CFile::CFile() = default;

CFile::CFile(const std::string& path)
{
    // The result is dropped here, but the failure is recorded, so flush() will return -1.
    open(path, 0, 0, 0);
}

CFile::~CFile()
{
    giveBack();
}

// Also clears the recorded failure, so an error of the previous file cannot show up in the next
// one.
void CFile::giveBack()
{
    Vurne::SafeRelease(m_fileSystemFile);
    if (m_plainFile) m_plainFile->Close();
    m_plainFile.reset();
    m_buffer.reset();
    m_failure = 0;
}

void CFile::fail(int error)
{
    // The first error wins, as later ones often only follow from it. An errno of 0 becomes EIO,
    // because 0 in m_failure means no failure.
    if (m_failure == 0) m_failure = error != 0 ? error : EIO;
}

// The first byte stands for file position base. With base 100 and 20 bytes, getSize() gives 120
// and seeks accept 100 to 120.
void CFile::openBuffer(uint32_t base, std::vector<uint8_t> bytes)
{
    giveBack();
    m_buffer = std::make_unique<SBuffer>();
    m_buffer->bytes = std::move(bytes);
    m_buffer->base = base;
}

const std::vector<uint8_t>& CFile::bufferBytes() const
{
    // Static, so the returned reference outlives the call when there is no buffer.
    static const std::vector<uint8_t> none;
    return m_buffer ? m_buffer->bytes : none;
}

int CFile::open(const std::string& path, int reserved, int mode, int flag)
{
    giveBack();
    // Cleared so that an old error is not recorded as the reason for this one.
    errno = 0;
    int result = -1;
    if (Vurne::IFileSystem* fileSystem = applicationFileSystem()) {
        m_fileSystemFile = fileSystem->Open(path.c_str(), reserved, mode, flag);
        // A file object that did not open is still kept, and later calls go to it until the next
        // opening.
        result = m_fileSystemFile && m_fileSystemFile->IsOpened() ? 0 : -1;
    } else {
        m_plainFile = std::make_unique<Vurne::CFile>();
        result = m_plainFile->Open(path.c_str(), mode);
    }
    if (result < 0) fail(errno);
    return result;
}

int CFile::openReplacement(const Platform::CFileReplacement& replacement)
{
    giveBack();
    errno = 0;
    // A plain file whatever the file system: saves never go into an archive.
    m_plainFile = std::make_unique<Vurne::CFile>();
    const int result = m_plainFile->OpenDescriptor(replacement.DuplicateDescriptor());
    if (result < 0) fail(errno);
    return result;
}

int CFile::close()
{
    // Closing does not drop the backing or the recorded failure. A memory buffer is left
    // untouched, so bufferBytes() still works afterwards.
    if (m_fileSystemFile) return m_fileSystemFile->Close();
    return m_plainFile ? m_plainFile->Close() : 0;
}

uint32_t CFile::write(const void* bytes, uint32_t count)
{
    if (count == 0) return 0;
    errno = 0;
    const uint32_t written = writeOut(bytes, count);
    // A short write counts as failed even when some bytes went out.
    if (written < count) fail(errno);
    return written;
}

uint32_t CFile::writeOut(const void* bytes, uint32_t count)
{
    if (m_buffer) {
        SBuffer& b = *m_buffer;
        // Added in 64 bits so the sum cannot wrap. With base 4294967290 and offset 0, writing 10
        // bytes would end at 4294967300, past UINT32_MAX, so nothing is written.
        if (!bytes || uint64_t{b.base} + b.offset + count > UINT32_MAX) return 0;
        // Grows only past the end; a write inside the buffer replaces bytes and keeps the tail.
        // With 20 bytes and offset 8, writing 4 keeps 20, writing 16 makes 24.
        if (b.offset + count > b.bytes.size()) b.bytes.resize(b.offset + count);
        std::memcpy(b.bytes.data() + b.offset, bytes, count);
        b.offset += count;
        return count;
    }
    if (m_fileSystemFile) return m_fileSystemFile->Write(bytes, count);
    return m_plainFile ? m_plainFile->Write(bytes, count) : 0;
}

uint32_t CFile::read(void* buffer, uint32_t count)
{
    if (m_buffer) {
        SBuffer& b = *m_buffer;
        // Cannot go below zero, since seeks and writes keep the offset within the bytes held.
        const uint32_t left = static_cast<uint32_t>(b.bytes.size()) - b.offset;
        const uint32_t taken = std::min(count, left);
        // Reading at the end gives 0 and, unlike a short write, records no failure.
        if (!buffer || taken == 0) return 0;
        std::memcpy(buffer, b.bytes.data() + b.offset, taken);
        b.offset += taken;
        return taken;
    }
    if (m_fileSystemFile) return m_fileSystemFile->Read(buffer, count);
    return m_plainFile ? m_plainFile->Read(buffer, count) : 0;
}

// Positions before base, or past the bytes held, are refused.
int CFile::seekInBuffer(int64_t position)
{
    SBuffer& b = *m_buffer;
    // The end itself is allowed, so that writing can append there.
    if (position < b.base || position > int64_t{b.base} + static_cast<int64_t>(b.bytes.size())) return -1;
    b.offset = static_cast<uint32_t>(position - b.base);
    return 0;
}

int CFile::seekStart(uint32_t position)
{
    if (m_buffer) return seekInBuffer(int64_t{position});
    if (m_fileSystemFile) return m_fileSystemFile->SeekStart(position);
    return m_plainFile ? m_plainFile->SeekStart(position) : -1;
}

int CFile::seek(int32_t offset)
{
    // Computed in 64 bits, so a step back past the start gives a negative or too small position,
    // which is refused, instead of wrapping.
    if (m_buffer) return seekInBuffer(int64_t{m_buffer->base} + m_buffer->offset + offset);
    if (m_fileSystemFile) return m_fileSystemFile->Seek(offset);
    return m_plainFile ? m_plainFile->Seek(offset) : -1;
}

int CFile::seekEnd(int32_t offset)
{
    if (m_buffer)
        return seekInBuffer(int64_t{m_buffer->base} + static_cast<int64_t>(m_buffer->bytes.size()) + offset);
    if (m_fileSystemFile) return m_fileSystemFile->SeekEnd(offset);
    return m_plainFile ? m_plainFile->SeekEnd(offset) : -1;
}

uint32_t CFile::getPosition()
{
    if (m_buffer) return m_buffer->base + m_buffer->offset;
    if (m_fileSystemFile) return m_fileSystemFile->GetFilePosition();
    return m_plainFile ? m_plainFile->GetFilePosition() : 0;
}

uint32_t CFile::getSize()
{
    // Counts the part before base too, though the buffer does not hold it.
    if (m_buffer) return m_buffer->base + static_cast<uint32_t>(m_buffer->bytes.size());
    if (m_fileSystemFile) return m_fileSystemFile->GetFileSize();
    return m_plainFile ? m_plainFile->GetFileSize() : 0;
}

// A memory buffer has nothing to load and gives 0 here; its content comes from bufferBytes().
uint32_t CFile::load()
{
    if (m_fileSystemFile) return m_fileSystemFile->Load();
    return m_plainFile ? m_plainFile->Load() : 0;
}

const uint8_t* CFile::getLoadData()
{
    if (m_fileSystemFile) return m_fileSystemFile->GetLoadData();
    return m_plainFile ? m_plainFile->GetLoadData() : nullptr;
}

int CFile::isOpened()
{
    if (m_buffer) return 1;
    if (m_fileSystemFile) return m_fileSystemFile->IsOpened();
    return m_plainFile ? m_plainFile->IsOpened() : 0;
}

int CFile::flush()
{
    // Nothing has to be pushed out of memory, so this only reports whether an earlier write
    // failed.
    if (m_buffer) return m_failure == 0 ? 0 : -1;
    errno = 0;
    // With nothing open this is -1, recorded as EIO.
    const int flushed = m_fileSystemFile ? m_fileSystemFile->Flush()
                        : m_plainFile    ? m_plainFile->Flush()
                                         : -1;
    if (flushed < 0) fail(errno);
    // An earlier failure still gives -1 when this flush itself succeeds.
    return flushed < 0 || m_failure != 0 ? -1 : 0;
}

}  // namespace Vaskel
