#pragma once
// CDepthBuffer: the size of a depth buffer of the 3D passes.
#include "Vurne/IDepthBuffer.h"

namespace Vurne {

class CDepthBuffer final : public TRefCounted<IDepthBuffer> {
public:
    CDepthBuffer(int width, int height) : m_size{width, height} {}
    const int32_t* GetSize() override { return m_size; }

private:
    int32_t m_size[2];
};

}  // namespace Vurne
