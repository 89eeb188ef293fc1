/*
 * Keeps the last values set for a draw together with counts of Begin, Apply and End, which are
 * counted independently and need no particular order. The object holds one reference to its
 * constant-buffer set, taken in SetConstantBufferSet and given back on replacement or destruction.
 */
#pragma once
// CDeviceState: records the state of a 3D draw (3D rendering is off).
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"

namespace Vurne {

class CDeviceState final : public TRefCounted<IDeviceState> {
public:
    ~CDeviceState() override { SafeRelease(m_constants); }

    int Begin() override;
    void SetSceneConstants(IConstantBufferSet* constants) override { m_record.sceneConstants = constants; }
    void Apply() override { ++m_record.applyCount; }
    void End() override { ++m_record.endCount; }

    void SetProgram(int program, int variant) override;
    void SetConstantBufferSet(IConstantBufferSet* constants) override;
    // Adds no reference; a caller that keeps the set beyond this state's hold on it must call
    // AddRef itself.
    IConstantBufferSet* GetConstantBufferSet() override { return m_constants; }
    void SetTexture(int place, ITexture* texture) override;
    void SetSampler(int place, int filter, int address, const float border[4]) override;
    void SetTextureSampler(int place, int filter, int address, const float border[4]) override;
    void CopyFrom(IDeviceState* other) override;
    void SetDepthState(int enable, int write, int compare) override;
    void SetDepthStencilState(int depthEnable, int depthWrite, int depthCompare, int stencilEnable,
                              int stencilWriteMask, int stencilReadMask, int stencilCompare,
                              int stencilPassOp, int stencilFailOp) override;
    // Only raises a flag: the values in depthState stay as they were until the next SetDepthState,
    // which also clears the flag.
    void DisableDepth() override { m_record.depthDisabled = true; }
    void SetStencilReference(int reference) override { m_record.stencilReference = reference; }
    void SetRasterMode(int cullMode) override { m_record.rasterMode = cullMode; }
    void SetBlendState(int enable, int colourOp, int source, int destination, int writeR, int writeG,
                       int writeB, int writeA) override;
    void SetBlendStateSeparate(int enable, int colourOp, int source, int destination, int alphaOp,
                               int sourceAlpha, int destinationAlpha, int writeR, int writeG, int writeB,
                               int writeA) override;
    void SetColorWriteMask(int r, int g, int b, int a) override;
    // Marks the record but does not lock it; later setters still change it.
    void Finalize() override { m_record.finalized = true; }

    // Refers to the live record, so later calls on this state show through it; copy it to keep a
    // snapshot.
    const SDeviceStateRecord& GetRecord() override { return m_record; }
    // Begin returns -1 while set; only the test hooks set it (TestFaults.h).
    void SetBeginFailure(int fail) { m_failBegin = fail != 0; }

private:
    SDeviceStateRecord m_record;
    IConstantBufferSet* m_constants = nullptr;
    bool m_failBegin = false;
};

}  // namespace Vurne
