#pragma once
// The one table of the particle parameter record's fields: every script-table
// key path with its value type, byte offset and width. The table form of a
// definition, the loader's fix-ups and the tests all read the record through
// it. Bytes 0..5507 of the record belong to exactly one field each; the
// reserved bytes after them have no field.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Particle/SParticleParameter.h"

namespace Vaskel {

enum class EParticleFieldType : uint8_t { Int, Float, Text };

struct SParticleField {
    std::string path;  // keys joined by ".", e.g. "sprite.size.start.x"
    EParticleFieldType type;
    uint32_t offset;
    uint32_t size;  // 4, or the text field's byte count (100 or 256)
};

// A table of the key tree: either a leaf (field >= 0, an index into
// particleFields()) or a sub-table with its keys.
struct SParticleKeyNode {
    std::string key;
    int field = -1;
    std::vector<SParticleKeyNode> children;
};

// Every field in key-tree order.
const std::vector<SParticleField>& particleFields();
// The root table of the key tree (its key is empty).
const SParticleKeyNode& particleKeyTree();
// The field of a key path, or null.
const SParticleField* findParticleField(std::string_view path);

int32_t particleIntAt(const SParticleParameter& record, uint32_t offset);
void setParticleIntAt(SParticleParameter& record, uint32_t offset, int32_t value);
float particleFloatAt(const SParticleParameter& record, uint32_t offset);
void setParticleFloatAt(SParticleParameter& record, uint32_t offset, float value);
// The text of a text field up to its first zero byte, never past the field.
std::string particleTextAt(const SParticleParameter& record, const SParticleField& field);
std::string particleText(const char* field, std::size_t size);
// Clears the field, then copies text when it fits with its zero byte;
// a text too long for the field leaves it empty. True when it was copied.
bool setParticleTextAt(SParticleParameter& record, const SParticleField& field, std::string_view text);

}  // namespace Vaskel
