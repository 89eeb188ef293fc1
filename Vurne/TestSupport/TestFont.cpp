/*
 * Asks through a checked downcast, so a null face also gives -1.
 */
#include "Vurne/TestFont.h"

#include "Font/CFontFace.h"

namespace Vurne {

int FontFaceLivePictureCount(IFontFace* face)
{
    auto* ours = dynamic_cast<CFontFace*>(face);
    return ours ? ours->livePictureCount() : -1;
}

}  // namespace Vurne
