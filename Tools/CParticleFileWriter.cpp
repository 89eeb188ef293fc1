/*
 * Keeps the file in one buffer: the record fills its first m_recordSize bytes, and names or raw
 * bytes follow. Setters overwrite only the record part, so they still work after names are
 * appended.
 */
#include "CParticleFileWriter.h"

#include <algorithm>
#include <cstring>

#include "ByteIO/CByteWriter.h"
#include "Platform/CFileReplacement.h"

CParticleFileWriter::CParticleFileWriter(std::size_t recordSize)
    : m_recordSize(recordSize), m_bytes(recordSize, 0)
{
}

void CParticleFileWriter::setRecord(const void* bytes, std::size_t size)
{
    // Cut here because poke drops an oversized write whole; a shorter input leaves the record's
    // tail as it was.
    poke(0, bytes, std::min(size, m_recordSize));
}

void CParticleFileWriter::poke(std::size_t offset, const void* bytes, std::size_t size)
{
    // Subtracting avoids a wrapping sum: in a 5556-byte record, four bytes at 5552 fit, but at
    // 5553 none are written.
    if (offset > m_recordSize || size > m_recordSize - offset) return;  // never outside the record
    std::memcpy(m_bytes.data() + offset, bytes, size);
}

void CParticleFileWriter::pokeInt(std::size_t offset, int32_t value)
{
    ByteIO::CByteWriter field;
    field.i32(value);
    poke(offset, field.buffer().data(), field.buffer().size());
}

void CParticleFileWriter::pokeFloat(std::size_t offset, float value)
{
    ByteIO::CByteWriter field;
    field.f32(value);
    poke(offset, field.buffer().data(), field.buffer().size());
}

void CParticleFileWriter::pokeText(std::size_t offset, std::size_t fieldSize, const std::string& text)
{
    std::vector<uint8_t> field(fieldSize, 0);
    std::memcpy(field.data(), text.data(), std::min(text.size(), fieldSize));
    poke(offset, field.data(), field.size());
}

bool CParticleFileWriter::addTextureName(const std::string& name)
{
    // The limit also keeps the length within its 16-bit prefix.
    if (name.empty() || name.size() > kMaxNameLength) return false;
    ByteIO::CByteWriter entry;
    entry.u16(static_cast<uint16_t>(name.size()));
    entry.text(name);
    appendRaw(entry.buffer());
    return true;
}

void CParticleFileWriter::appendRaw(const std::vector<uint8_t>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

bool CParticleFileWriter::save(const std::filesystem::path& path) const
{
    return Platform::replaceFileContents(path, m_bytes.data(), m_bytes.size()).empty();
}
