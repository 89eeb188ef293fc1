/*
 * Turns the bytes of a particle file into a definition. The exact size picks the layout: 5364
 * bytes are read as the old one, and anything from the full record size up as the current one. The
 * texture names follow, then the easing codes are upgraded, which needs the version settled by the
 * layout step.
 */
#include "Particle/ParticleDefinitionFile.h"

#include <cstring>

#include "ByteIO/CByteReader.h"
#include "Particle/ParticleFields.h"

namespace Vaskel {

namespace {

constexpr uint32_t kMinNameLength = 1;
constexpr uint32_t kMaxNameLength = 256;
constexpr int32_t kPolylineVersion = 2;  // its trail fields were written before they had a meaning
constexpr uint32_t kPolylineBegin = 5488;
constexpr uint32_t kPolylineEnd = 5508;

// The tempo fields, which hold easing codes.
constexpr uint32_t kTempoOffsets[] = {708, 744, 828, 876, 2608, 2668, 4964, 5012, 5300, 5360};

struct SEasingPair {
    int32_t legacy;
    int32_t current;
};

// Some numbers stand in both columns: 3 becomes 5, while a legacy 5 becomes 13. A code must
// therefore be converted exactly once, and the lookup stops at its first match.
constexpr SEasingPair kLegacyEasing[] = {
    {3, 5},     {4, 6},     {5, 13},    {6, 14},    {19, 21},   {20, 22},   {21, 29},   {22, 30},
    {67, 69},   {68, 70},   {69, 77},   {70, 78},   {83, 85},   {84, 86},   {85, 93},   {86, 94},
    {99, 101},  {100, 102}, {101, 109}, {102, 110}, {115, 117}, {116, 118}, {117, 125}, {118, 126},
    {131, 135}, {132, 136}, {133, 143}, {134, 144}, {147, 151}, {148, 152}, {149, 159}, {150, 160},
};

void readOldLayout(ByteIO::CByteReader& bytes, SParticleParameter& record)
{
    // The old layout ends just where version begins, so the fields set below were not in the file.
    // A texture_count of 1 also means that no further names are read.
    bytes.bytes(&record, SParticleParameter::kOldLayoutSize);
    record.version = 0;
    record.texture_count = 1;
    record.texture_use_count = 1;
    record.texture_random = 0;
}

// The names after the record, as many as texture_count asks for and the
// bytes hold; a length outside 1..256 ends the list.
void readFurtherNames(ByteIO::CByteReader& bytes, uint32_t textureCount, std::vector<std::string>& names)
{
    // Starts at 1 because the first name is the record's own texture_filename. The list may end up
    // shorter than texture_count.
    for (uint32_t i = 1; i < textureCount; ++i) {
        const uint32_t length = bytes.u16();
        if (!bytes || length < kMinNameLength || length > kMaxNameLength) return;
        const std::string text = bytes.text(length);
        if (!bytes) return;
        names.push_back(particleText(text.data(), text.size()));
    }
}

void upgradeTempoFields(SParticleParameter& record)
{
    for (uint32_t offset : kTempoOffsets)
        setParticleIntAt(record, offset, upgradeLegacyEasing(particleIntAt(record, offset)));
}

}  // namespace

int32_t upgradeLegacyEasing(int32_t code)
{
    for (const SEasingPair& pair : kLegacyEasing)
        if (pair.legacy == code) return pair.current;
    return code;
}

bool parseParticleDefinition(const uint8_t* data, std::size_t size, SParticleDefinition& definition)
{
    definition.clear();
    SParticleParameter& record = definition.parameter;
    ByteIO::CByteReader bytes(data, size);
    if (size == SParticleParameter::kOldLayoutSize) {
        readOldLayout(bytes, record);
    } else if (size >= SParticleParameter::kSize) {
        bytes.bytes(&record, SParticleParameter::kSize);
        if (record.version == kPolylineVersion) {
            std::memset(reinterpret_cast<uint8_t*>(&record) + kPolylineBegin, 0,
                        kPolylineEnd - kPolylineBegin);
            record.reserved_word = 0;
        }
    } else {
        return false;  // too short for a record, or a record cut short
    }

    definition.textureNames.push_back(particleText(record.texture_filename, sizeof(record.texture_filename)));
    readFurtherNames(bytes, static_cast<uint32_t>(record.texture_count), definition.textureNames);
    if (record.texture_use_count == 0) record.texture_use_count = 1;
    // Compared as unsigned, so a negative version counts as newer and is left alone. The version
    // itself is not raised after the upgrade.
    if (static_cast<uint32_t>(record.version) < static_cast<uint32_t>(SParticleParameter::kCurrentVersion))
        upgradeTempoFields(record);
    return true;
}

}  // namespace Vaskel
