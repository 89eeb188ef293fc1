#pragma once
// CConstantBufferSet: two banks of numbered constant buffers, the vertex
// bank and the pixel bank; each slot holds one reference.
#include "Vurne/IConstantBufferSet.h"

namespace Vurne {

class CConstantBufferSet final : public TRefCounted<IConstantBufferSet> {
public:
    ~CConstantBufferSet() override;

    int CreateBuffer(int index, int bytes) override { return create(m_vertex, index, bytes); }
    int CreatePixelBuffer(int index, int bytes) override { return create(m_pixel, index, bytes); }
    void SetBuffer(int index, IConstantBuffer* buffer) override;
    IConstantBuffer* GetBuffer(int index) override { return slot(m_vertex, index); }
    IConstantBuffer* GetPixelBuffer(int index) override { return slot(m_pixel, index); }
    void Commit() override { ++m_commits; }
    int GetCommitCount() override { return m_commits; }

private:
    static int create(IConstantBuffer** bank, int index, int bytes);
    static IConstantBuffer* slot(IConstantBuffer** bank, int index);

    IConstantBuffer* m_vertex[kMaxBuffers] = {};
    IConstantBuffer* m_pixel[kMaxBuffers] = {};
    int m_commits = 0;
};

}  // namespace Vurne
