#include "App/StateValues.h"

#include <cstring>
#include <vector>

#include "App/CFile.h"
#include "Vurne/CRandom.h"

namespace Vaskel {

int writeU32(CFile& file, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return file.write(bytes, 4) == 4 ? 1 : 0;
}

int readU32(CFile& file, uint32_t& value)
{
    uint8_t bytes[4] = {};
    if (file.read(bytes, 4) != 4) return 0;
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return 1;
}

int writeString(CFile& file, const std::string& text)
{
    const uint32_t count = static_cast<uint32_t>(text.size()) + 1;
    if (!writeU32(file, count)) return 0;
    return file.write(text.c_str(), count) == count ? 1 : 0;  // the bytes and the terminating 0
}

int readString(CFile& file, std::string& text)
{
    uint32_t count = 0;
    if (!readU32(file, count)) return 0;
    if (count == 0) {
        text.clear();
        return 1;
    }
    const uint32_t size = file.getSize();
    const uint32_t position = file.getPosition();
    if (position > size || count > size - position) return 0;
    std::vector<char> buffer(count, 0);
    if (file.read(buffer.data(), count) != count) return 0;
    text.assign(buffer.data(), strnlen(buffer.data(), count));
    return 1;
}

int saveRandomState(CFile& file, Vurne::CRandom& random)
{
    const uint32_t size = random.GetMersenneTwisterSize();
    if (!writeU32(file, random.GetMersenneTwisterCount()) || !writeU32(file, size)) return 0;
    std::vector<uint8_t> state(size);
    if (!random.GetMersenneTwister(state.data())) return 0;
    return file.write(state.data(), size) == size ? 1 : 0;
}

int loadRandomState(CFile& file, Vurne::CRandom& random)
{
    uint32_t index = 0;
    if (!readU32(file, index)) return 0;
    random.SetMersenneTwisterCount(index);
    uint32_t size = 0;
    if (!readU32(file, size) || size != random.GetMersenneTwisterSize()) return 0;
    std::vector<uint8_t> state(size);
    if (file.read(state.data(), size) != size) return 0;
    return random.SetMersenneTwister(state.data()) ? 1 : 0;
}

}  // namespace Vaskel
