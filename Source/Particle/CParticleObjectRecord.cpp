// The state record of one particle object. The record is built in memory
// and written in one piece, and read back in one piece as far as its end
// position allows: a system of thousands of particles saves and loads
// without a file call per value.
#include <algorithm>
#include <vector>

#include "App/CFile.h"
#include "App/SStateRecord.h"
#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"
#include "Particle/CParticle.h"
#include "Particle/CParticleObject.h"

namespace Vaskel::Particle {

namespace {

using Vurne::Vector2D;
using Vurne::Vector3D;
using Vurne::Vector4D;

// One list of fields serves both directions: visitRecordFields names the values in order, and the
// writer or reader passed to it moves them. Saving fills a memory buffer and hands it to the file
// in one write; loading takes the bytes after the end word, stores them into the already spawned
// object and then holds the restored indices in range. Check words are absolute file positions, so
// both sides must know where the record begins. Changing the order, number or size of the fields
// changes the format, and kRecordSize must then follow.
constexpr uint32_t kWordSize = 4;

// Writes each value after a check word that holds its position in the file.
class CRecordWriter {
public:
    // The first word is reserved for the end position, which is known only once the fields are in;
    // finish fills it. With a start of 100 the first check word lies at 104 and holds 104, the
    // 4-byte index follows at 108, and the next check word holds 112.
    explicit CRecordWriter(uint32_t start) : m_start(start) { m_out.u32(0); }

    bool field(const int32_t& value) { return check() && m_out.i32(value); }
    bool field(const uint32_t& value) { return check() && m_out.u32(value); }
    bool field(const float& value) { return check() && m_out.f32(value); }
    bool field(const Vector2D& value) { return check() && m_out.f32(value.x) && m_out.f32(value.y); }
    bool field(const Vector3D& value)
    {
        return check() && m_out.f32(value.x) && m_out.f32(value.y) && m_out.f32(value.z);
    }
    bool field(const Vector4D& value)
    {
        return check() && m_out.f32(value.x) && m_out.f32(value.y) && m_out.f32(value.z) &&
               m_out.f32(value.w);
    }
    bool field(const int32_t (&values)[4])
    {
        return check() && m_out.i32(values[0]) && m_out.i32(values[1]) && m_out.i32(values[2]) &&
               m_out.i32(values[3]);
    }

    // The finished record with its end position patched in.
    const std::vector<uint8_t>& finish()
    {
        // position() is now the first place after the record, so a loader can find the end without
        // knowing the fields.
        m_out.patchU32(0, position());
        return m_out.buffer();
    }

private:
    uint32_t position() const { return m_start + static_cast<uint32_t>(m_out.position()); }
    bool check() { return m_out.u32(position()); }

    uint32_t m_start;
    ByteIO::CByteWriter m_out;
};

// Reads each value after its check word; the first check word that is not
// its own position, or a value cut short, stops the record. A value is
// stored only when it was read whole.
class CRecordReader {
public:
    CRecordReader(const std::vector<uint8_t>& bytes, uint32_t firstPosition)
        : m_in(bytes.data(), bytes.size()), m_first(firstPosition)
    {
    }

    bool field(int32_t& value)
    {
        return take(value, [this] { return m_in.i32(); });
    }
    bool field(uint32_t& value)
    {
        return take(value, [this] { return m_in.u32(); });
    }
    bool field(float& value)
    {
        return take(value, [this] { return m_in.f32(); });
    }
    bool field(Vector2D& value)
    {
        return take(value, [this] {
            // x goes into a local first because C++ leaves the evaluation order of constructor
            // arguments open; two reads in one argument list could swap x and y.
            const float x = m_in.f32();
            return Vector2D(x, m_in.f32());
        });
    }
    bool field(Vector3D& value)
    {
        return take(value, [this] {
            const float x = m_in.f32();
            const float y = m_in.f32();
            return Vector3D(x, y, m_in.f32());
        });
    }
    bool field(Vector4D& value)
    {
        return take(value, [this] {
            Vector4D v;
            v.x = m_in.f32();
            v.y = m_in.f32();
            v.z = m_in.f32();
            v.w = m_in.f32();
            return v;
        });
    }
    bool field(int32_t (&values)[4])
    {
        if (!check()) return false;
        // A function cannot return a plain array, so this overload repeats the steps of take with
        // a local one: all four values are read, checked once, and only then copied.
        int32_t read[4];
        for (int32_t& v : read) v = m_in.i32();
        if (!m_in.ok()) return fail();
        std::copy(std::begin(read), std::end(read), values);
        return true;
    }

    bool failed() const { return m_failed; }

private:
    template <class T, class Read>
    bool take(T& value, const Read& read)
    {
        if (!check()) return false;
        const T v = read();
        if (!m_in.ok()) return fail();
        value = v;
        return true;
    }
    bool check()
    {
        // The position has to be taken before u32() moves it, since a check word holds the place
        // where it begins itself.
        const auto expected = static_cast<uint32_t>(m_first + m_in.position());
        if (m_in.u32() == expected && m_in.ok()) return true;
        return fail();
    }
    bool fail()
    {
        m_failed = true;
        return false;
    }

    ByteIO::CByteReader m_in;
    uint32_t m_first;
    bool m_failed = false;
};

}  // namespace

// The record's values in order: header, spin about x, y and z, turn, size,
// colour, motion, the two final positions, animation.
template <class Visitor>
void CParticleObject::visitRecordFields(Visitor& v)
{
    // Each && chain ends at the first false, and the return after it keeps the later groups
    // untouched, so a visitor that failed is not asked for another field.
    const bool header = v.field(m_index) && v.field(m_alive) && v.field(m_started) && v.field(m_age) &&
                        v.field(m_life) && v.field(m_livesLimit) && v.field(m_livesDone) &&
                        v.field(m_startWait);
    if (!header) return;
    for (CLocalRotate& r : m_rotate) {
        const bool spin = v.field(r.angle) && v.field(r.velocity) && v.field(r.acceleration) &&
                          v.field(r.k) && v.field(r.addResist) && v.field(r.spawnAngle) &&
                          v.field(r.spawnVelocity) && v.field(r.spawnAcceleration) && v.field(r.spawnK) &&
                          v.field(r.elapsed) && v.field(r.period) && v.field(r.enabled) &&
                          v.field(r.baseAngle) && v.field(r.sliceCount);
        if (!spin) return;
    }
    CGlobalRotate& t = m_orbit;
    const bool turn = v.field(t.radius) && v.field(t.staged.start) && v.field(t.staged.useMiddle) &&
                      v.field(t.staged.middle) && v.field(t.staged.timing) && v.field(t.staged.middleTempo) &&
                      v.field(t.useEnd) && v.field(t.staged.end) && v.field(t.staged.endTempo) &&
                      v.field(t.radiusElapsed) && v.field(t.radiusDuration) && v.field(t.angles) &&
                      v.field(t.spawnAngles) && v.field(t.velocity) && v.field(t.spawnVelocity) &&
                      v.field(t.acceleration) && v.field(t.spawnAcceleration) && v.field(t.k) &&
                      v.field(t.spawnK) && v.field(t.addResist);
    if (!turn) return;
    // These arrays of three travel as one vector each under a single check word: 16 bytes for
    // period, where three separate floats would take 24. The locals start with the present values,
    // so a vector that is not read puts back what was there.
    Vector3D period(t.period[0], t.period[1], t.period[2]);
    Vector3D elapsed(t.elapsed[0], t.elapsed[1], t.elapsed[2]);
    Vector3D baseAngle(t.baseAngle[0], t.baseAngle[1], t.baseAngle[2]);
    const bool turnTimes = v.field(period) && v.field(elapsed);
    // The copy back stands before the test of turnTimes, so a period that was read is kept even
    // when elapsed fails.
    t.period[0] = period.x, t.period[1] = period.y, t.period[2] = period.z;
    t.elapsed[0] = elapsed.x, t.elapsed[1] = elapsed.y, t.elapsed[2] = elapsed.z;
    if (!turnTimes) return;
    const bool spares = v.field(t.spareVectors[0]) && v.field(t.spareValues[0]) &&
                        v.field(t.spareVectors[1]) && v.field(t.spareVectors[2]) &&
                        v.field(t.spareValues[1]) && v.field(t.spareValues[2]) &&
                        v.field(t.spareVectors[3]) && v.field(t.spareValues[3]);
    if (!spares) return;
    const bool base = v.field(baseAngle);
    t.baseAngle[0] = baseAngle.x, t.baseAngle[1] = baseAngle.y, t.baseAngle[2] = baseAngle.z;
    if (!base || !v.field(t.sliceCount[0]) || !v.field(t.sliceCount[1]) || !v.field(t.sliceCount[2])) return;

    CScale& s = m_scale;
    const bool size = v.field(s.size) && v.field(s.staged.start) && v.field(s.staged.middle) &&
                      v.field(s.staged.end) && v.field(s.staged.useMiddle) && v.field(s.staged.timing) &&
                      v.field(s.staged.middleTempo) && v.field(s.staged.endTempo) && v.field(s.elapsed) &&
                      v.field(s.duration);
    if (!size) return;
    CColor& c = m_color;
    const bool colour = v.field(c.colour) && v.field(c.staged.start) && v.field(c.staged.middle) &&
                        v.field(c.staged.end) && v.field(c.staged.useMiddle) && v.field(c.staged.timing) &&
                        v.field(c.staged.middleTempo) && v.field(c.staged.endTempo) && v.field(c.elapsed) &&
                        v.field(c.duration);
    if (!colour) return;
    CMove& m = m_move;
    const bool move = v.field(m.position) && v.field(m.previousPosition) && v.field(m.velocity) &&
                      v.field(m.acceleration) && v.field(m.k) && v.field(m.addResist) && v.field(m.gravity) &&
                      v.field(m.restartGravity) && v.field(m.gravityFactor) && v.field(m.spareValue) &&
                      v.field(m.direction) && v.field(m.attraction.start) && v.field(m.attraction.middle) &&
                      v.field(m.attraction.end) && v.field(m.attraction.useMiddle) &&
                      v.field(m.attraction.timing) && v.field(m.attraction.middleTempo) &&
                      v.field(m.attraction.endTempo) && v.field(m.power) && v.field(m.elapsed) &&
                      v.field(m.duration) && v.field(m.spareVector) && v.field(m.sliceCount) &&
                      v.field(m.basePosition) && v.field(m.currentVelocity);
    if (!move || !v.field(m_position) || !v.field(m_previousPosition)) return;
    // Nothing follows the animation, so the result of the chain is dropped; a reader still
    // remembers a failure for load.
    CAnime& a = m_anime;
    (void)(v.field(a.enabled) && v.field(a.time) && v.field(a.rect) && v.field(a.index) &&
           v.field(a.playing) && v.field(a.loop));
}

int CParticleObject::save(CFile& file)
{
    CRecordWriter writer(file.getPosition());
    visitRecordFields(writer);
    const std::vector<uint8_t>& bytes = writer.finish();
    const auto size = static_cast<uint32_t>(bytes.size());
    return file.write(bytes.data(), size) == size ? 1 : 0;
}

int CParticleObject::load(CFile& file)
{
    const uint32_t start = file.getPosition();
    const uint32_t endPosition = SStateRecord::open(file);
    if (endPosition == 0) return 0;
    // Only what lies inside the record, and never more than this format
    // holds: a damaged end position cannot ask for a large buffer.
    const uint32_t inside = std::min(endPosition - start - kWordSize, kRecordSize - kWordSize);
    std::vector<uint8_t> bytes(inside);
    // A file that ends early gives fewer bytes than asked; the buffer shrinks to them, so that the
    // reader stops there instead of taking the zeros behind them for data.
    bytes.resize(file.read(bytes.data(), inside));
    CRecordReader reader(bytes, start + kWordSize);
    visitRecordFields(reader);
    // This is done after a failed read too, because either index may have been replaced before the
    // failure.
    holdRestoredIndices();
    return SStateRecord::close(file, endPosition, reader.failed());
}

void CParticleObject::holdRestoredIndices()
{
    const auto count = static_cast<int>(m_system->particles().size());
    // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs low <= high
    // and count - 1 would be -1. With 8 particles a restored 12 becomes 7 and -3 becomes 0.
    // CParticle::loadObjects creates all its particles before it loads the first, so count is
    // already the full number.
    m_index = std::clamp(m_index, 0, std::max(count - 1, 0));
    const auto frames = static_cast<int>(m_system->animationFrames().size());
    m_anime.index = std::clamp(m_anime.index, 0, std::max(frames - 1, 0));
}

}  // namespace Vaskel::Particle
