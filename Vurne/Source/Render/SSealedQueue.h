#pragma once
// SSealedQueue: the draws queued into one target, sealed when a draw into
// another target came (see CRasterizer): its draws, those left out because
// a later draw covers them, and where it splits into parts run one after
// the other.
#include <cstddef>
#include <vector>

#include "Render/SPendingDraw.h"

namespace Vurne {

struct SSealedQueue {
    std::vector<SPendingDraw> draws;
    std::vector<char> covered;
    std::vector<size_t> partEnds;
    double area = 0;  // the pixels its draws may write, summed
};

}  // namespace Vurne
