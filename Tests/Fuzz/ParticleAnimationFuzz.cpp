// Reads arbitrary bytes as the animation text of a particle system. Every
// frame read must come from five numbers of the text, so there can never be
// more frames than commas / 4.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Particle/ParticleAnimationText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto frames = Vaskel::readParticleAnimationText(text);
    size_t commas = 0;
    for (char c : text) commas += c == ',';
    if (frames.size() > commas / 4) std::abort();
    return 0;
}
