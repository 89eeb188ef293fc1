#pragma once
// ILineObject: a list of one-pixel lines drawn into the bound render target.
// Each end is projected by the given matrix to clip space; colours are
// interpolated along the line. A line with a non-finite end is dropped, and
// lines beyond the capacity (vertices / 2) are ignored.
#include <cstdint>

#include "Vurne/IInterface.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector4D.h"

namespace Vurne {

class ILineObject : public IInterface {
public:
    virtual void Begin() = 0;
    virtual void AddLine(const Matrix4x4& viewProjection, const Vector4D& start, uint32_t startColour,
                         const Vector4D& end, uint32_t endColour) = 0;
    virtual void End() = 0;
    virtual int Draw() = 0;
    virtual void SetBlendMode(uint32_t mode) = 0;  // the draw objects' blend modes
};

}  // namespace Vurne
