#pragma once
// An archive entry opened through the file system, read through its entry
// handle. An entry read in blocks is read as asked; an entry stored as one
// block is read whole on first use and served from memory. Entries are
// read-only: Write moves nothing.
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/IFile.h"

namespace Vurne {

// Gives a vector's new elements no initial value: a loaded entry's buffer is
// written whole by the read before anyone sees it, so zeroing it first
// would only cost a pass over fresh memory.
template <typename T>
struct SUninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = SUninitialisedAllocator<U>;
    };
    SUninitialisedAllocator() = default;
    template <typename U>
    SUninitialisedAllocator(const SUninitialisedAllocator<U>&)
    {
    }
    template <typename U>
    void construct(U* at)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

class CArchiveEntryFile final : public TRefCounted<IFile> {
public:
    // An open file on the entry (one reference), or null when the archive
    // file cannot be opened again.
    static CArchiveEntryFile* Open(const std::shared_ptr<SArchive>& archive, const SArchiveEntry& entry);

    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    int SeekStart(uint32_t position) override;
    int Seek(int32_t offset) override;
    int SeekEnd(int32_t offset) override;
    uint32_t GetFilePosition() override;
    uint32_t GetFileSize() override;
    uint32_t Load() override;
    const uint8_t* GetLoadData() override { return m_loaded ? m_data.data() : nullptr; }
    int IsOpened() override { return m_handle != nullptr; }
    int Flush() override { return m_handle ? 0 : -1; }
    int Close() override;

private:
    explicit CArchiveEntryFile(SArchiveHandle* handle) : m_handle(handle) {}
    ~CArchiveEntryFile() override;

    bool isWhole() const { return m_handle->entry->flag != 0; }
    // The entry's size is what its block records decode to (the size comes
    // from the archive: it must not size a buffer on its own).
    bool isBackedByBlocks() const;
    using Buffer = std::vector<uint8_t, SUninitialisedAllocator<uint8_t>>;
    static bool allocate(Buffer& data, uint32_t size);
    // Reads a single-block entry into m_data (followed by one 0 byte) once.
    bool readWhole();
    int seek(int64_t offset, int origin);

    SArchiveHandle* m_handle;
    Buffer m_data;  // a single-block entry, or what Load read
    bool m_haveWhole = false;
    bool m_loaded = false;
};

}  // namespace Vurne
