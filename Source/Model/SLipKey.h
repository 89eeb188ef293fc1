#pragma once
// SLipKey: one key of a lip timeline: from its time (seconds after the
// timeline started) to the next key's time the mouth weight stands at weight.
namespace Vaskel {

struct SLipKey {
    float time = 0.0f;    // s
    float weight = 0.0f;  // mouth weight
};

}  // namespace Vaskel
