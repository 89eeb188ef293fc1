#include "Render/SpanPipeline.h"

namespace Vurne {

void AppendColourStages(const SDrawSettings&, std::vector<SpanStageFn>&) {}

}  // namespace Vurne
