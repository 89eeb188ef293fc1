#pragma once
// IFontLoader: the game's font files and the system's fonts. Font files are
// added one by one (read through the core's file system and kept in memory)
// and then committed once, which makes their families available by name.
#include "Vurne/IInterface.h"

namespace Vurne {

class IFontLoader : public IInterface {
public:
    virtual void AddFontFile(const char* path) = 0;
    virtual void CommitFontFiles() = 0;
};

}  // namespace Vurne
