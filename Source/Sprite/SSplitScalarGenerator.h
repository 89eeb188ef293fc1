#pragma once
// SSplitScalarGenerator: the scalar form of SSplitVectorGenerator (a stage's
// delay): the falloff value between min and max, plus random terms, times
// the mask.
#include "Vurne/CRandom.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

struct SSplitScalarGenerator {
    int enabled = 0;
    Vurne::Vector2D edge{0.0f, 0.0f};
    float min = 0.0f;
    float max = 0.0f;
    float randomMin = 0.0f;
    float randomMax = 0.0f;
    float addMin = 0.0f;
    float addMax = 0.0f;
    float mask = 0.0f;
    int invert = 0;
    int aspect = 0;
    Vurne::Vector3D centre{0.0f, 0.0f, 0.0f};
    Vurne::Vector3D direction{0.0f, 0.0f, 0.0f};

    float generate(const Vurne::Vector3D& groupCentre, float w, float h, Vurne::CRandom& random) const;
};

}  // namespace Vaskel
