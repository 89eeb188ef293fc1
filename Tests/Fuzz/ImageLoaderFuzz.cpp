// Fuzz target: the image decoders over arbitrary bytes. Any input must give
// a decoded image or an error message, never a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Vurne/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vurne::SImage image;
    std::string error;
    if (Vurne::DecodeImage(data, size, image, error)) {
        if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) __builtin_trap();
    }
    return 0;
}
