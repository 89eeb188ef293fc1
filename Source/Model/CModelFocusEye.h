#pragma once
// CModelFocusEye: the eye-focus state of a character.
#include "Model/CModelFocus.h"

namespace Vaskel {

class CModelFocusEye : public CModelFocus {
public:
    explicit CModelFocusEye(CModelCharacter* owner) : CModelFocus(owner) {}
};

}  // namespace Vaskel
