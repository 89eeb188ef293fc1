/*
 * Saves and loads the game's two settings as a tagged record; the tag is compared before a field
 * is touched, so a foreign record cannot overwrite them.
 */
#include "CZeltoExConfigSerializer.h"

#include <cstring>

#include "App/CFile.h"
#include "App/StateValues.h"

namespace Game {

namespace {

constexpr char kTag[9] = {'K', 'O', 'V', 'R', 'A', 'N', 'D', 'U', '\0'};

bool readInt(Vaskel::CFile& file, int32_t& value)
{
    uint32_t word = 0;
    if (Vaskel::readU32(file, word) != 1) return false;
    value = static_cast<int32_t>(word);
    return true;
}

}  // namespace

int CZeltoExConfigSerializer::save(Vaskel::CFile& file)
{
    if (file.write(kTag, sizeof(kTag)) != sizeof(kTag)) return -1;
    if (Vaskel::writeU32(file, static_cast<uint32_t>(launcherFlag)) != 1) return -1;
    if (Vaskel::writeU32(file, static_cast<uint32_t>(photosensitivityMode)) != 1) return -1;
    return 0;
}

int CZeltoExConfigSerializer::load(Vaskel::CFile& file)
{
    char tag[sizeof(kTag)];
    if (file.read(tag, sizeof(tag)) != sizeof(tag) || std::memcmp(tag, kTag, sizeof(kTag)) != 0) return 0;
    // The mode follows the flag in the file, so it is read only after the flag was: a record cut
    // off after 13 bytes sets the flag and leaves the mode alone.
    if (readInt(file, launcherFlag)) readInt(file, photosensitivityMode);
    return 0;
}

}  // namespace Game
