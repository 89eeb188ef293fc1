#pragma once
// Bits for the random part of a file name that is made exclusively (a new
// file beside its target, an old output's hidden name): the system's random
// bytes, or, without them, a mix of the process, the clock and a count that
// still differs from call to call. A name that is taken anyway is passed
// over by its maker.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

uint64_t randomNameBits();

// `name` with ".<12 hexadecimal digits>" of `bits` and `ending` added, in at
// most `longest` bytes: a name too long to take them is shortened first, at
// a character's start.
std::string nameWithRandomPart(std::string name, std::size_t longest, uint64_t bits, const char* ending);

}  // namespace Platform
