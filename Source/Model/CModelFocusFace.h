#pragma once
// CModelFocusFace: the face-focus state of a character.
#include "Model/CModelFocus.h"

namespace Vaskel {

class CModelFocusFace : public CModelFocus {
public:
    explicit CModelFocusFace(CModelCharacter* owner) : CModelFocus(owner) {}
};

}  // namespace Vaskel
