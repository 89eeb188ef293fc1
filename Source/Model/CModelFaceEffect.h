#pragma once
// CModelFaceEffect: the face-effect state of a character: the action state
// and the name of the effect that runs or last ran.
#include <string>

#include "Model/CModelFaceActionState.h"

namespace Vaskel {

class CModelFaceEffect : public CModelFaceActionState {
public:
    CModelFaceEffect() = default;

    std::string effectName;
};

}  // namespace Vaskel
