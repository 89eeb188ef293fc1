/*
 * Initializes a typesetter from one settings block, then fills its context, which the layout reads
 * afterwards.
 */
#include "Text/TextTextureTyping.h"

#include "Script/STextTextureParameters.h"
#include "Text/CTextTyping.h"

namespace Vaskel::Squirrel {

void configureTyping(CTextTyping& typing, const STextTextureParameters& settings)
{
    const int* area = settings.typingArea;
    // Runs before the context is filled, so nothing it sets can override the values below.
    typing.initialize(settings.typingType, settings.width, settings.height, area[0], area[1], area[2],
                      area[3]);
    STextTypingContext& context = typing.context;
    context.rowSpace = settings.rowSpace;
    context.pitchFull = settings.pitchFull;
    context.pitchHalf = settings.pitchHalf;
    context.rubyOffset = settings.rubyOffset;
    context.rubyMarginRate = settings.rubyMarginRate;
    // Keeps the three colour bytes: 0xFF102030 becomes 0x102030.
    context.fontColor = settings.fontColour & 0xFFFFFFu;
    context.shadowColor = settings.shadowColour;
    // Moves the opacity into the top byte: 128 becomes 0x80000000. Higher bits are dropped, so 256
    // counts as 0.
    context.shadowAlpha = (settings.shadowAlpha & 0xFFu) << 24;
    context.shadowType = settings.shadowType;
    context.charset = settings.charset;
    settings.shadowOffsets(context.shadowOffsetX, context.shadowOffsetY);
}

}  // namespace Vaskel::Squirrel
