#pragma once
// ISQAppFonts: what the script class SQApp asks of the text subsystem: the
// application's font pool and textures of typeset text. Text implements it
// and the engine's top installs that implementation before any script
// runs; without one, SQApp's font calls do nothing and answer 0.
#include <string>

namespace Vurne {
class ITexture;
}

namespace Vaskel::Squirrel {

class SquirrelObject;
struct STextTextureParameters;

class ISQAppFonts {
public:
    // The installed implementation, or null.
    static ISQAppFonts* installed;

    virtual ~ISQAppFonts() = default;

    // The text typeset in face with the settings, drawn into a new texture
    // (one reference, the caller's); null when nothing could be drawn.
    virtual Vurne::ITexture* renderTextTexture(const char* face, const STextTextureParameters& settings,
                                               const std::string& text) = 0;
    // The answers of SQApp's methods of the same names.
    virtual int loadFont(const char* name, const char* directory) = 0;
    virtual int loadSystemFont(const SquirrelObject& parameters) = 0;
    virtual void clearFontCache(const char* name) = 0;
    virtual void unloadFont(const char* name) = 0;
};

}  // namespace Vaskel::Squirrel
