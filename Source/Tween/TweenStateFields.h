#pragma once
// One field of a save-state record as the tween classes write and read it: a
// check word, then the value's bytes, little-endian (a float as its bit
// pattern, a vector as its x, y and z floats). put gives true when the whole
// field was written; get gives true when the check word matched and every
// byte was read, and only then changes the value.
#include <cstdint>

#include "Vurne/Vector3D.h"

namespace Vaskel {

class CFile;

namespace TweenStateFields {

bool put(CFile& file, uint32_t value);
bool put(CFile& file, int32_t value);
bool put(CFile& file, float value);
bool put(CFile& file, const Vurne::Vector3D& value);

bool get(CFile& file, uint32_t& value);
bool get(CFile& file, int32_t& value);
bool get(CFile& file, float& value);
bool get(CFile& file, Vurne::Vector3D& value);

}  // namespace TweenStateFields
}  // namespace Vaskel
