#pragma once
// The animation text of a particle system: one frame a line,
// "duration,x,y,width,height", numbers in decimal. Carriage returns are
// ignored. Reading stops at the first line whose four commas or line end are
// not all there, and after a line when no further comma follows.
#include <string_view>
#include <vector>

#include "Particle/SParticleAnimationFrame.h"

namespace Vaskel {

std::vector<SParticleAnimationFrame> readParticleAnimationText(std::string_view text);

}  // namespace Vaskel
