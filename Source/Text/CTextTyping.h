#pragma once
// CTextTyping: sets one marked-up text, once, into a new texture: ruby, the
// italic variant and centred blocks included, with an optional drop shadow
// or outline. It makes its own four faces through the font loader, places
// every glyph through a stack of typing states (CTextTypingStates.h), then
// draws shadow and text into a dynamic texture. Nothing outlives it but the
// texture it hands out.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Text/STextToken.h"
#include "Text/STextTypingContext.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

class CTextTyping {
public:
    class CState;
    class CState_Base;
    class CState_BaseVertical;
    class CState_BaseWardwrap;
    class CState_Cneter;
    class CState_CneterVertical;
    class CState_CneterWardwrap;

    // The loader makes the faces and the device the texture; either may be
    // null (no glyphs, no texture).
    CTextTyping(Vurne::IFontLoader* loader, Vurne::IRenderDevice* device);
    virtual ~CTextTyping();
    CTextTyping(const CTextTyping&) = delete;
    CTextTyping& operator=(const CTextTyping&) = delete;

    void initialize(int typingType, int width, int height, int areaX, int areaY, int areaWidth,
                    int areaHeight);
    // Pen to the start of the first line (or column), one row space in.
    void resetPen();
    // 0, or -1 when a face cannot be made or the text does not tokenize.
    int layout(int textSize, int rubySize, int weight, int bias, const std::string& faceName,
               const std::string& text);
    // The filled texture (one reference for the caller), or null when the
    // size is empty or the device refuses it.
    Vurne::ITexture* renderToTexture();

    STextTypingContext context;

    // The outline filter over rows [firstRow, endRow): every destination
    // alpha becomes the weighted sum of the source alphas around it.
    struct SOutlineBand {
        int radius;      // the shadow offset; at most 3 is used
        uint32_t scale;  // the shadow power, 0..255
        int firstRow, endRow;
        uint8_t* destination;
        int pitch;  // bytes per row
        const uint8_t* source;
        int width, height;
    };
    static void outlineBand(const SOutlineBand& band);
    // Row ranges of the four outline bands of a texture height.
    static std::array<std::array<int, 2>, 4> outlineBandRows(int height);

private:
    bool makeFaces(int textSize, int rubySize, int weight, int bias, const std::string& faceName);
    void boundParameters();
    void walkTokens(const std::vector<std::vector<STextToken>>& lines);
    void beginRuby(const STextToken& token);
    void endRuby();
    void openCentre();
    void closeCentre();
    void closeStates();
    int32_t baseGlyphCount() const;
    void placeRubies();
    void placeRubyHorizontal(STypingRubyRun& run);
    void placeRubyVertical(STypingRubyRun& run);
    void addMargins();

    void fillTransparent(uint8_t* pixels, int pitch, int width, int height, uint32_t colour) const;
    void drawAll(uint8_t* pixels, int pitch, int rows, int dx, int dy, uint32_t colour) const;
    void drawOutline(uint8_t* pixels, int pitch, int width, int height) const;

    Vurne::IFontLoader* m_loader;
    Vurne::IRenderDevice* m_device;
    std::vector<std::unique_ptr<CState>> m_states;
};

}  // namespace Vaskel
