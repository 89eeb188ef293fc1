#pragma once
// Bits for the random part of a file name that is made exclusively (a new
// file beside its target, an old output's hidden name): the system's random
// bytes, or, without them, a mix of the process, the clock and a count that
// still differs from call to call. A name that is taken anyway is passed
// over by its maker.
#include <cstdint>

namespace Platform {

uint64_t randomNameBits();

}  // namespace Platform
