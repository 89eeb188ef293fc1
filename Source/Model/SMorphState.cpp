#include "Model/SMorphState.h"

#include "Model/SModelMesh.h"
#include "Vurne/IConstantBufferSet.h"

namespace Vaskel {

void SMorphState::writeConstants(SModelMesh& mesh) const
{
    if (!mesh.morphConstants) return;
    // The shader blends stream 0 into stream 1 by the weight.
    const int32_t streams[2] = {0, 1};
    mesh.morphConstants->Write(0, 0, streams, static_cast<int>(sizeof streams));
    const float value = weight.m_scaledValue;
    mesh.morphConstants->Write(1, 0, &value, static_cast<int>(sizeof value));
}

}  // namespace Vaskel
