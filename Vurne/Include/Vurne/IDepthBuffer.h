#pragma once
// IDepthBuffer: a depth buffer of the 3D passes; with 3D rendering off it
// has a size and nothing else.
#include <cstdint>

#include "Vurne/IInterface.h"

namespace Vurne {

class IDepthBuffer : public IInterface {
public:
    virtual const int32_t* GetSize() = 0;  // [0] width, [1] height
};

}  // namespace Vurne
