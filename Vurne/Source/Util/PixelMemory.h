#pragma once
// Zeroed memory for pixels. Large blocks are mapped from the system on
// their own and marked for huge pages where the system grants them: a
// full-screen texture then faults in a few 2 MiB pages instead of about a
// thousand 4 KiB ones, which is most of what making one costs. Blocks from
// 128 KiB up to a huge page share huge pages in 64 KiB slots (a text atlas,
// a small screen's targets); smaller ones come from calloc.
#include <cstddef>

namespace Vurne {

// size bytes of zeroed memory, or null when there is none.
void* AllocateZeroedPixels(size_t size);
// Gives back a block of AllocateZeroedPixels with the size it was asked for.
void FreeZeroedPixels(void* memory, size_t size);

}  // namespace Vurne
