#include "App/StateValues.h"

#include <cstring>
#include <vector>

#include "App/CFile.h"
#include "App/FileByteStreams.h"
#include "Vurne/CRandom.h"

namespace Vaskel {

int writeU32(CFile& file, uint32_t value)
{
    return writerOf(file).u32(value) ? 1 : 0;
}

namespace {

// Up to size bytes at the file's position, asking again after a short read
// until the file has no more: how many arrived.
uint32_t readWhole(CFile& file, uint8_t* buffer, uint32_t size)
{
    uint32_t got = 0;
    while (got < size) {
        const uint32_t step = file.read(buffer + got, size - got);
        if (step == 0 || step > size - got) break;
        got += step;
    }
    return got;
}

}  // namespace

// The word's bytes come in one file call and are decoded from memory: a
// record of thousands of words reads without a stream adapter per word.
int readU32(CFile& file, uint32_t& value)
{
    uint8_t raw[4];
    ByteIO::CByteReader in(raw, readWhole(file, raw, sizeof raw));
    const uint32_t read = in.u32();
    if (!in) return 0;
    value = read;
    return 1;
}

int writeString(CFile& file, const std::string& text)
{
    ByteIO::CByteWriter out = writerOf(file);
    out.u32(static_cast<uint32_t>(text.size()) + 1);
    out.bytes(text.c_str(), text.size() + 1);  // the bytes and the terminating 0
    return out.ok() ? 1 : 0;
}

int readString(CFile& file, std::string& text)
{
    ByteIO::CByteReader in = readerOf(file);
    const uint32_t count = in.u32();
    if (!in) return 0;
    const std::string stored = in.text(count);  // nothing allocated for a count the file cannot hold
    if (!in) return 0;
    text.assign(stored.c_str(), strnlen(stored.c_str(), stored.size()));
    return 1;
}

int saveRandomState(CFile& file, Vurne::CRandom& random)
{
    const uint32_t size = random.GetMersenneTwisterSize();
    ByteIO::CByteWriter out = writerOf(file);
    if (!out.u32(random.GetMersenneTwisterCount()) || !out.u32(size)) return 0;
    std::vector<uint8_t> state(size);
    if (!random.GetMersenneTwister(state.data())) return 0;
    return out.bytes(state.data(), size) ? 1 : 0;
}

int loadRandomState(CFile& file, Vurne::CRandom& random)
{
    ByteIO::CByteReader in(fileSource(file));
    const uint32_t index = in.u32();
    if (!in) return 0;
    random.SetMersenneTwisterCount(index);
    const uint32_t size = in.u32();
    if (!in || size != random.GetMersenneTwisterSize()) return 0;
    std::vector<uint8_t> state(size);
    if (!in.bytes(state.data(), size)) return 0;
    return random.SetMersenneTwister(state.data()) ? 1 : 0;
}

}  // namespace Vaskel
