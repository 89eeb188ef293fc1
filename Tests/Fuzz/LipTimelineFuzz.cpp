// Reads arbitrary bytes as a lip timeline and plays it to its end against a
// character, with steps of varied length: any count, time or weight (NaN,
// infinities, keys out of order) must neither crash nor run long.
#include <cstdint>

#include "Model/CLipTimeline.h"
#include "Model/CModelCharacter.h"

using namespace Vaskel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CModelCharacter* character = new CModelCharacter("lip");
    CLipTimeline timeline;
    timeline.start(CLipTimeline::read(data, size), 0xFFFFFF00u);
    const uint32_t steps[] = {0, 16, 1, 1000, 33, 0x7fffffff, 16};
    uint32_t clock = 0xFFFFFF00u;
    for (uint32_t step : steps) {
        clock += step;
        timeline.step(clock, *character);
    }
    return 0;
}
