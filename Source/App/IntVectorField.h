#pragma once
// A vector of signed 32-bit integers as one field of a state record: a
// length word, then the items. The caller writes the field's check word.
#include <cstdint>
#include <vector>

namespace Vaskel {

class CFile;

// 1 when the length and every item were written in full, else 0.
int writeIntVector(CFile& file, const std::vector<int>& items);
// Reads the length and the items. A length whose items would reach past
// endPosition (the end of the record being read) or the end of the file
// fails before anything is allocated; 1 when every item was read, else 0.
int readIntVector(CFile& file, std::vector<int>& items, uint32_t endPosition);

}  // namespace Vaskel
