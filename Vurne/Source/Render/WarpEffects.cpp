#include "Render/SpanPipeline.h"

namespace Vurne {

void AppendWarpStages(const SDrawSettings&, std::vector<SpanStageFn>&) {}

bool AppendBlurSampler(const SDrawSettings&, std::vector<SpanStageFn>&)
{
    return false;
}

}  // namespace Vurne
