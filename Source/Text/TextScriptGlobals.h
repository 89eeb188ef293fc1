#pragma once
// The script globals of the text markup: measuring and tokenizing markup
// (CountTextLength, TokenizeText, ConvertToUTF16) and the line-break tables
// (ResetNGCode, AddNGCode_HeadOfLine, AddNGCode_EndOfLine).
#include "squirrel.h"

namespace Vaskel {

void registerTextMeasureGlobals(HSQUIRRELVM v);
void registerLineBreakGlobals(HSQUIRRELVM v);

}  // namespace Vaskel
