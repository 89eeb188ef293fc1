#pragma once
// The text factory: which layout a script's text object gets.
#include <cstdint>

namespace Vaskel {

class CText;

// A new text (one reference) over the application's screen: kind 1 lays out
// by words (CTextEnglish), kind 2 in columns (CTextVertical), any other kind
// by characters (a plain CText).
CText* createText(int32_t kind);

}  // namespace Vaskel
