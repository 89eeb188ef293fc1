#pragma once
// CFontFileBytes: the bytes of an added font file, which FreeType reads
// through a stream for as long as a face made from them lives. A font file
// is mostly outlines, and a game draws a few hundred of its thousands of
// characters: the file's parts are read (and, in an archive, decoded) when
// FreeType first asks for them, each part once, and kept.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vurne {

class IFile;
class IFileSystem;

class CFontFileBytes {
public:
    // The file at path, or null when it cannot be opened or is empty.
    static std::shared_ptr<const CFontFileBytes> Read(IFileSystem* fileSystem, const std::string& path);

    ~CFontFileBytes();
    CFontFileBytes(const CFontFileBytes&) = delete;
    CFontFileBytes& operator=(const CFontFileBytes&) = delete;

    size_t size() const { return m_size; }
    // Copies count bytes at offset into destination; false when they lie
    // past the end or the file cannot give them.
    bool copy(size_t offset, uint8_t* destination, size_t count) const;

    // The part size: the archive's block size, so that a part is one block.
    static constexpr size_t kPartSize = size_t{1} << 17;

private:
    enum class EPart : uint8_t { Unread, Read, Failed };

    CFontFileBytes(IFile* file, size_t size);
    bool readPart(size_t part) const;

    IFile* m_file;  // one reference, kept while the bytes live
    size_t m_size;
    mutable std::mutex m_lock;                   // faces of one file may read from several threads
    mutable std::unique_ptr<uint8_t[]> m_bytes;  // the file's size; a part is written when read
    mutable std::vector<EPart> m_parts;
};

}  // namespace Vurne
