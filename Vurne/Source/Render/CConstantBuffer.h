#pragma once
// CConstantBuffer: a block of bytes that writes land in (3D rendering is
// off, so nothing uploads it).
#include <cstddef>
#include <vector>

#include "Vurne/IConstantBufferSet.h"

namespace Vurne {

class CConstantBuffer final : public TRefCounted<IConstantBuffer> {
public:
    explicit CConstantBuffer(int bytes) : m_bytes(static_cast<size_t>(bytes), 0) {}

    int Write(int reg, int offset, const void* data, int bytes) override;
    const uint8_t* GetData() override { return m_bytes.data(); }
    int GetSize() override { return static_cast<int>(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace Vurne
