#pragma once
// SFaceExpression: one named expression of a character's face. An expression
// changes two morph pairs: pair A moves to the A name during a change and
// rests on (A name, A alternate name) afterwards; pair B likewise with the B
// names. The change speed is the progress gained per frame (0 shows the
// expression at once).
#include <string>

namespace Vaskel {

struct SFaceExpression {
    static constexpr float kDefaultChangeSpeed = 0.15f;

    std::string alternateA;
    std::string nameA;
    std::string nameB;
    std::string alternateB;
    float changeSpeed = 0.0f;
};

}  // namespace Vaskel
