#pragma once
// IFontLoader: the game's font files and the system's fonts. Font files are
// added one by one (read through the core's file system and kept in memory)
// and then committed once, which makes their families available by name.
// Faces are found in the committed files first (by any of their family
// names, localised ones included), then among the installed fonts, then the
// installed default face is taken.
#include "Vurne/IFontFace.h"
#include "Vurne/IInterface.h"

namespace Vurne {

class IFontLoader : public IInterface {
public:
    virtual void AddFontFile(const char* path) = 0;
    virtual void CommitFontFiles() = 0;
    // A face of faceName (UTF-8) at size pixels per em, 1..1024. charset 128
    // prefers Japanese coverage; weight 600 and above is bold; vertical
    // non-zero sets the face for top-to-bottom columns; variant 1 is italic;
    // bias 0..255 raises every non-zero coverage. Null when no face opens or
    // the size is out of range.
    virtual IFontFace* CreateFont(const char* faceName, int charset, int size, int weight, int vertical,
                                  int variant, int bias) = 0;
};

}  // namespace Vurne
