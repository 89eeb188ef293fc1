#pragma once
// CFontFileBytes: the bytes of an added font file, which FreeType reads in
// place for as long as a face made from them lives. They are the opened
// file's own loaded data, held together with the file, so a font file in an
// archive is decoded once and never copied.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Vurne {

class IFile;
class IFileSystem;

class CFontFileBytes {
public:
    // The whole file at path, or null when it cannot be read whole.
    static std::shared_ptr<const CFontFileBytes> Read(IFileSystem* fileSystem, const std::string& path);

    ~CFontFileBytes();
    CFontFileBytes(const CFontFileBytes&) = delete;
    CFontFileBytes& operator=(const CFontFileBytes&) = delete;

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    CFontFileBytes(IFile* file, const uint8_t* data, size_t size) : m_file(file), m_data(data), m_size(size)
    {
    }

    IFile* m_file;  // one reference: its loaded data are the bytes
    const uint8_t* m_data;
    size_t m_size;
};

}  // namespace Vurne
