#pragma once
// The bands of rows the rasterizer draws a queue in (see CRasterizer.h): a
// band is drawn by one thread; a queue whose rows make few bands for the
// threads at hand is cut into thinner ones.
namespace Vurne {

constexpr int kBandRows = 16;
constexpr int kMinBandRows = 4;
// Bands wanted per thread, so that the last band to finish is short.
constexpr int kBandsPerThread = 6;

// Rows per band for a queue of rows rows drawn by threads threads.
int BandRowsFor(int rows, int threads);

}  // namespace Vurne
