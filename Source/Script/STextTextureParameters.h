#pragma once
// The settings a script hands to SQApp.loadTextTexture, read from a script
// table. Every key is optional. Integer keys take integers and floats (a
// float truncated toward zero), float keys both (an integer converted); a
// value of another type counts as 0, a non-string text as empty.
#include <cstdint>
#include <string>

namespace Vaskel::Squirrel {

class SquirrelObject;

struct STextTextureParameters {
    int rubySize = 12;
    int textSize = 32;
    int weight = 400;
    uint32_t alphaBias = 0;                // 0..255
    int typingArea[4] = {0, 0, 512, 512};  // x, y, w, h
    int width = 0;
    int height = 0;
    int rowSpace = 0;
    int pitchFull = 0;
    int pitchHalf = 0;
    int rubyOffset = 0;
    float rubyMarginRate = 0.0f;
    uint32_t shadowAlpha = 255;  // 0..255
    int shadowOffset = 0;
    uint32_t shadowColour = 0x000000;  // red in the low byte, top byte 0
    uint32_t fontColour = 0xFFFFFF;
    int shadowType = 0;
    int charset = 10;
    int typingType = 0;
    std::string text;

    // Shadow displacement: none for type 0, the radius in dx for type 15
    // (all sides), else one step per direction bit (1 left, 2 right, 4 up,
    // 8 down; opposite bits cancel).
    void shadowOffsets(int& dx, int& dy) const;
};

// A value that is not a table gives every default.
STextTextureParameters readTextTextureParameters(const SquirrelObject& table);

// Script number to integer, truncated toward zero and kept inside the int
// range (NaN gives 0); other types give 0.
int scriptInt(const SquirrelObject& value);
float scriptFloat(const SquirrelObject& value);
std::string scriptString(const SquirrelObject& value);

}  // namespace Vaskel::Squirrel
