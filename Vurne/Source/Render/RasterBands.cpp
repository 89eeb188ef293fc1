/*
 * Shares the rows among the bands wanted, rounds the height up to whole kEdgeLanes groups, then
 * clamps it.
 */
#include "Render/RasterBands.h"

#include <algorithm>

#include "Render/TriangleSpans.h"

namespace Vurne {

int BandRowsFor(int rows, int threads)
{
    const int wanted = threads * kBandsPerThread;
    const int bandRows = (rows + wanted - 1) / wanted;
    const int lanes = (bandRows + kEdgeLanes - 1) / kEdgeLanes * kEdgeLanes;
    return std::clamp(lanes, kMinBandRows, kBandRows);
}

}  // namespace Vurne
