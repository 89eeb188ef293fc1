/*
 * Creates, replaces and releases the reference-counted buffers in the slots of two fixed-size
 * banks.
 */
#include "Render/CConstantBufferSet.h"

#include "Render/CConstantBuffer.h"

namespace Vurne {

namespace {

constexpr int kMaxBufferBytes = 1 << 20;

}  // namespace

CConstantBufferSet::~CConstantBufferSet()
{
    for (int i = 0; i < kMaxBuffers; ++i) {
        SafeRelease(m_vertex[i]);
        SafeRelease(m_pixel[i]);
    }
}

int CConstantBufferSet::create(IConstantBuffer** bank, int index, int bytes)
{
    // Checked before the release below, so a refused request leaves the slot's old buffer in
    // place.
    if (index < 0 || index >= kMaxBuffers || bytes <= 0 || bytes > kMaxBufferBytes) return -1;
    SafeRelease(bank[index]);
    bank[index] = new CConstantBuffer(bytes);
    return 0;
}

IConstantBuffer* CConstantBufferSet::slot(IConstantBuffer** bank, int index)
{
    return index >= 0 && index < kMaxBuffers ? bank[index] : nullptr;
}

void CConstantBufferSet::SetBuffer(int index, IConstantBuffer* buffer)
{
    if (index < 0 || index >= kMaxBuffers) return;
    // The new reference is taken first: if the slot already holds this same buffer, releasing
    // first could destroy it.
    if (buffer) buffer->AddRef();
    SafeRelease(m_vertex[index]);
    m_vertex[index] = buffer;
}

}  // namespace Vurne
