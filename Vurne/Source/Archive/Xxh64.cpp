/*
 * Hashes a byte buffer by handing it to the xxHash library.
 */
#include "Vurne/Archive/Xxh64.h"

#include <xxhash.h>

namespace Vurne {

uint64_t xxh64(const void* data, size_t length, uint64_t seed)
{
    return XXH64(data, length, seed);
}

}  // namespace Vurne
