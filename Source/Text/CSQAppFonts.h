#pragma once
// CSQAppFonts: the text subsystem's side of SQApp (see Script/ISQAppFonts.h):
// the fonts of the application's pool and textures of typeset text.
#include "Script/ISQAppFonts.h"

namespace Vaskel::Squirrel {

class CSQAppFonts final : public ISQAppFonts {
public:
    Vurne::ITexture* renderTextTexture(const char* face, const STextTextureParameters& settings,
                                       const std::string& text) override;
    int loadFont(const char* name, const char* directory) override;
    int loadSystemFont(const SquirrelObject& parameters) override;
    void clearFontCache(const char* name) override;
    void unloadFont(const char* name) override;
};

}  // namespace Vaskel::Squirrel
