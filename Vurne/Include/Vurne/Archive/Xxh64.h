#pragma once
// XXH64 (from the xxHash library), the 64-bit checksum that zstd frames
// also carry: fast enough to check every block an archive reader
// deciphers. A checksum against damage, not a seal against forgery.
#include <cstddef>
#include <cstdint>

namespace Vurne {

uint64_t xxh64(const void* data, size_t length, uint64_t seed = 0);

}  // namespace Vurne
