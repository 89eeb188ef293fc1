#pragma once
// Value fields of save-state records: 32-bit words, strings and the state
// of a random generator. Each returns 1 when the whole value moved, else 0.
//
//   string:           u32 count = length + 1, then the bytes and one 0 byte
//   random generator: u32 index, u32 state size in bytes, the state bytes
#include <cstdint>
#include <string>

namespace Vurne {
class CRandom;
}

namespace Vaskel {

class CFile;

int writeU32(CFile& file, uint32_t value);
int readU32(CFile& file, uint32_t& value);
int writeString(CFile& file, const std::string& text);
// The text up to the first 0 byte of the stored bytes. A count larger than
// the bytes left in the file fails without reading or allocating.
int readString(CFile& file, std::string& text);
// 0 when the generator refuses its state or a write falls short.
int saveRandomState(CFile& file, Vurne::CRandom& random);
// The stored index goes to the generator at once; the state only when its
// size matches the generator's and every byte was read.
int loadRandomState(CFile& file, Vurne::CRandom& random);

}  // namespace Vaskel
