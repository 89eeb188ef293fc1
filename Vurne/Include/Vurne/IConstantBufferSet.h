#pragma once
// Constant buffers of the 3D passes. With 3D rendering off they only keep
// what is written, so tests can read it back.
#include <cstdint>

#include "Vurne/IInterface.h"

namespace Vurne {

class IConstantBuffer : public IInterface {
public:
    // Writes at byte position reg x 16 + offset x 4. A write that would pass
    // the buffer's end (or starts before it) is refused: negative, nothing changes.
    virtual int Write(int reg, int offset, const void* data, int bytes) = 0;
    virtual const uint8_t* GetData() = 0;
    virtual int GetSize() = 0;  // bytes
};

// Two banks of numbered buffers: the vertex bank (CreateBuffer/GetBuffer) and
// the pixel bank (CreatePixelBuffer/GetPixelBuffer).
class IConstantBufferSet : public IInterface {
public:
    static constexpr int kMaxBuffers = 16;

    virtual int CreateBuffer(int index, int bytes) = 0;  // negative: bad index or size
    virtual int CreatePixelBuffer(int index, int bytes) = 0;
    virtual void SetBuffer(int index, IConstantBuffer* buffer) = 0;  // shares a vertex-bank buffer
    virtual IConstantBuffer* GetBuffer(int index) = 0;               // no reference; null when not created
    virtual IConstantBuffer* GetPixelBuffer(int index) = 0;
    virtual void Commit() = 0;
    virtual int GetCommitCount() = 0;  // with 3D drawing off, the one trace of the uploads
};

}  // namespace Vurne
