#pragma once
// CParticleFileWriter: puts a particle parameter record and its further
// texture names into the bytes of a ".particle" file. Fields are set by their
// byte offsets in the record, so fixtures can also write cut, odd or damaged
// files that the engine's own record would not produce.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CParticleFileWriter {
public:
    static constexpr std::size_t kRecordSize = 5556;
    static constexpr std::size_t kMaxNameLength = 256;

    // A zeroed record of recordSize bytes (5556, or 5364 for the old layout).
    explicit CParticleFileWriter(std::size_t recordSize = kRecordSize);

    void setRecord(const void* bytes, std::size_t size);  // replaces the record bytes
    void pokeInt(std::size_t offset, int32_t value);
    void pokeFloat(std::size_t offset, float value);
    // Writes text and zero-fills the rest of a field of fieldSize bytes;
    // text longer than the field is cut (no zero byte then).
    void pokeText(std::size_t offset, std::size_t fieldSize, const std::string& text);

    // Appends a texture name after the record: false (nothing written) for
    // an empty name or one of more than 256 bytes, which the format cannot hold.
    bool addTextureName(const std::string& name);
    // Appends bytes as they stand (for damaged name lists).
    void appendRaw(const std::vector<uint8_t>& bytes);

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    // Replaces the file at path with the bytes once they are written whole
    // beside it; false, with the old file kept, when they could not be.
    bool save(const std::filesystem::path& path) const;

private:
    void poke(std::size_t offset, const void* bytes, std::size_t size);

    std::size_t m_recordSize;
    std::vector<uint8_t> m_bytes;
};
