#pragma once
// 256-bit versions of the word blenders of the fast spans, chosen at run
// time on processors that have them. Each works with exactly the arithmetic
// of the 128-bit and word-by-word code and returns how many words it did:
// the blenders and the modulation do them all (the last few through masked
// loads and stores), the others the leading multiple of eight; the caller
// finishes the rest, so every path gives the same bytes.
#include <cstdint>

namespace Vurne {

// True when the 256-bit blenders run (the processor has them and tests have
// not turned them off).
bool WideBlendActive();
// Tests: turn the 256-bit blenders off and on to compare them with the others.
void SetWideBlendEnabled(bool enabled);

int BlendRowWide(const uint8_t* source, uint8_t* target, int count);
int BlendConstantRowWide(uint32_t word, uint8_t* target, int count);
int ModulateRowWide(const uint8_t* source, uint32_t colour, uint8_t* out, int count);
// The blend across of a row-pair span (FastSpans.cpp): down holds four
// 16-bit channels per texel column from firstColumn on.
int RowPairAcrossWide(const uint16_t* down, int32_t ps0, int32_t step, int firstColumn, int count,
                      uint32_t* words);

}  // namespace Vurne
