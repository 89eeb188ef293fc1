#pragma once
// What tests ask of a face the FreeType loader made (vurne_test_hooks:
// tests, fuzz targets and benchmarks only).

namespace Vurne {

class IFontFace;

// Pictures handed out and not yet released; -1 for a face not made here.
int FontFaceLivePictureCount(IFontFace* face);

}  // namespace Vurne
