// The state record of a particle system: its flags, alpha, clocks and
// colour, then its particle objects, then its child systems (nested records
// of the same form).
#include <algorithm>
#include <bit>
#include <vector>

#include "App/CFile.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Particle/CParticle.h"
#include "Particle/CParticleObject.h"

namespace Vaskel {

namespace {

// An object's record follows its check word; the system's own fields, counts
// and check words take less than this.
constexpr size_t kObjectFraming = 4;
constexpr size_t kFieldsRoom = 256;

bool writeFloat(CFile& file, float value)
{
    return writeU32(file, std::bit_cast<uint32_t>(value)) == 1;
}

bool readFloat(CFile& file, float& value)
{
    uint32_t bits = 0;
    if (!readU32(file, bits)) return false;
    value = std::bit_cast<float>(bits);
    return true;
}

bool readInt(CFile& file, int& value)
{
    uint32_t word = 0;
    if (!readU32(file, word)) return false;
    value = static_cast<int>(word);
    return true;
}

// The colour goes as one 12-byte block and must move whole.
bool writeColour(CFile& file, const Vurne::Vector3D& colour)
{
    const float rgb[3] = {colour.x, colour.y, colour.z};
    uint8_t bytes[12];
    for (int i = 0; i < 3; ++i) {
        const auto bits = std::bit_cast<uint32_t>(rgb[i]);
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    return file.write(bytes, sizeof bytes) == sizeof bytes;
}

bool readColour(CFile& file, Vurne::Vector3D& colour)
{
    uint8_t bytes[12];
    if (file.read(bytes, sizeof bytes) != sizeof bytes) return false;
    float rgb[3];
    for (int i = 0; i < 3; ++i) {
        uint32_t bits = 0;
        for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
        rgb[i] = std::bit_cast<float>(bits);
    }
    colour = {rgb[0], rgb[1], rgb[2]};
    return true;
}

// One check word, then the field.
template <class Write>
bool checked(CFile& file, const Write& write)
{
    SStateRecord::putCheckWord(file);
    return write();
}

}  // namespace

bool CParticle::saveFields(CFile& file)
{
    return checked(file, [&] { return writeU32(file, static_cast<uint32_t>(m_active)) == 1; }) &&
           checked(file, [&] { return writeU32(file, static_cast<uint32_t>(m_playing)) == 1; }) &&
           checked(file, [&] { return writeU32(file, static_cast<uint32_t>(m_childrenAlive)) == 1; }) &&
           checked(file, [&] { return writeFloat(file, m_alpha); }) &&
           checked(file, [&] { return writeFloat(file, m_elapsedTime); }) &&
           checked(file, [&] { return writeFloat(file, m_timeScale); }) &&
           checked(file, [&] { return writeFloat(file, m_delay); }) &&
           checked(file, [&] { return writeColour(file, m_colour); }) &&
           checked(file, [&] { return writeFloat(file, m_duration); });
}

bool CParticle::saveRecord(CFile& file)
{
    const uint32_t start = SStateRecord::begin(file);
    bool ok = saveFields(file);
    if (ok) {
        SStateRecord::putCheckWord(file);
        ok = writeU32(file, static_cast<uint32_t>(m_particles.size())) == 1;
        for (Particle::CParticleObject* particle : m_particles) {
            SStateRecord::putCheckWord(file);
            if (!particle || particle->save(file) != 1) {
                ok = false;
                break;
            }
        }
        // The children follow even after a failed object list, so that the
        // record keeps its shape.
        SStateRecord::putCheckWord(file);
        bool childrenOk = writeU32(file, static_cast<uint32_t>(m_children.size())) == 1;
        for (CParticle* child : m_children) {
            SStateRecord::putCheckWord(file);
            if (!child || child->save(file) != 1) {
                childrenOk = false;
                break;
            }
        }
        ok = ok && childrenOk;
    }
    SStateRecord::end(file, start);
    return ok;
}

// Thousands of objects are tens of thousands of small fields: the record is
// built in memory and reaches the file in one write.
int CParticle::save(CFile& file)
{
    // Room for every object's record at once: growing a buffer of megabytes
    // step by step costs more in fresh pages than the copying it saves.
    std::vector<uint8_t> room;
    room.reserve(m_particles.size() * (kObjectFraming + Particle::CParticleObject::kRecordSize) +
                 kFieldsRoom);
    CFile record;
    record.openBuffer(file.getPosition(), std::move(room));
    const bool ok = saveRecord(record);
    const std::vector<uint8_t>& bytes = record.bufferBytes();
    const auto count = static_cast<uint32_t>(bytes.size());
    if (file.write(bytes.data(), count) != count) return 0;
    return ok ? 1 : 0;
}

bool CParticle::loadFields(CFile& file)
{
    return SStateRecord::expectCheckWord(file) && readInt(file, m_active) &&
           SStateRecord::expectCheckWord(file) && readInt(file, m_playing) &&
           SStateRecord::expectCheckWord(file) && readInt(file, m_childrenAlive) &&
           SStateRecord::expectCheckWord(file) && readFloat(file, m_alpha) &&
           SStateRecord::expectCheckWord(file) && readFloat(file, m_elapsedTime) &&
           SStateRecord::expectCheckWord(file) && readFloat(file, m_timeScale) &&
           SStateRecord::expectCheckWord(file) && readFloat(file, m_delay) &&
           SStateRecord::expectCheckWord(file) && readColour(file, m_colour) &&
           SStateRecord::expectCheckWord(file) && readFloat(file, m_duration);
}

// The objects are made anew: spawned from the definition, then overwritten
// by their records. A count above what the definition allows is damage and
// fails before the current objects are given up.
bool CParticle::loadObjects(CFile& file, uint32_t endPosition)
{
    uint32_t count = 0;
    if (!SStateRecord::expectCheckWord(file) || !readU32(file, count)) return false;
    if (count > particleBudget()) return false;
    // Each object takes at least its check word and its end word.
    const uint32_t position = file.getPosition();
    if (endPosition < position || (endPosition - position) / 8 < count) return false;

    for (Particle::CParticleObject* particle : m_particles) particle->release();
    m_particles.clear();
    m_particleCount = static_cast<int>(count);
    m_particles.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto* particle = new Particle::CParticleObject(this, static_cast<int>(i));
        m_particles.push_back(particle);
        if (particle->spawn() < 0) return false;
    }
    for (Particle::CParticleObject* particle : m_particles) {
        if (!SStateRecord::expectCheckWord(file) || particle->load(file) != 1) return false;
    }
    return true;
}

bool CParticle::loadChildren(CFile& file)
{
    uint32_t count = 0;
    if (!SStateRecord::expectCheckWord(file) || !readU32(file, count)) return false;
    if (count != m_children.size()) return false;
    for (CParticle* child : m_children) {
        if (!child || !SStateRecord::expectCheckWord(file) || child->load(file) != 1) return false;
    }
    return true;
}

// After the end word, the rest of the record comes in one read (never more
// than the file holds) and is read from memory; the stream ends at the
// record's end either way.
int CParticle::load(CFile& file)
{
    const uint32_t endPosition = SStateRecord::open(file);
    if (endPosition == 0) return 0;
    CFile record;
    SStateRecord::readRest(file, endPosition, record);
    const bool ok = loadFields(record) && loadObjects(record, endPosition) && loadChildren(record);
    return SStateRecord::close(file, endPosition, !ok);
}

}  // namespace Vaskel
