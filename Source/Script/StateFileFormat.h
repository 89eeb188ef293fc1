#pragma once
// Tags and value kinds of the script machine's state file.
#include <cstdint>

namespace Vaskel::Squirrel::StateFileFormat {

inline constexpr uint32_t kTagSize = 5;  // four capitals and a NUL

inline constexpr uint32_t kKindPlain = 0;
inline constexpr uint32_t kKindTable = 1;   // position in the reference table
inline constexpr uint32_t kKindThread = 2;  // index in the innermost thread list
inline constexpr uint32_t kKindNotFound = 0xFFFFFFFFu;

// The bytes a value takes at least (its kind word): bounds every count of
// values against what is left of the file before anything is allocated.
inline constexpr uint64_t kMinValueBytes = 4;

}  // namespace Vaskel::Squirrel::StateFileFormat
