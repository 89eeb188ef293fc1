#pragma once
// The ".particle" file: the parameter record (5556 bytes, or the 5364 bytes
// of the old layout) followed by the further texture names, each a 16-bit
// length of 1..256 and that many bytes. Older records are brought up to the
// current version as they are read.
#include <cstddef>
#include <cstdint>

#include "Particle/SParticleDefinition.h"

namespace Vaskel {

// Fills definition from the bytes of a whole file. False, with definition
// cleared, when the bytes cannot hold a record: fewer than 5364 bytes, or a
// record cut short between the old and the current layout.
bool parseParticleDefinition(const uint8_t* data, std::size_t size, SParticleDefinition& definition);

// The current easing code for one written by the older tools, whose power,
// elastic, bounce and sine curves used a coarser exponent scale. Other codes
// come back unchanged.
int32_t upgradeLegacyEasing(int32_t code);

}  // namespace Vaskel
