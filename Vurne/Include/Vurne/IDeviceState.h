#pragma once
// IDeviceState: the fixed-function state of one 3D draw. With 3D rendering
// off it records what it is given; GetRecord reads it back.
// Per draw: Begin (negative: skip the draw), SetSceneConstants, Apply, the
// draw, End.
#include <cstdint>

#include "Vurne/IInterface.h"

namespace Vurne {

class IConstantBufferSet;
class ITexture;

struct SSamplerRecord {
    int filter = 0;
    int address = 0;
    float border[4] = {0, 0, 0, 0};
};

struct SDeviceStateRecord {
    static constexpr int kSlots = 16;
    int program = -1;
    int variant = 0;
    ITexture* textures[kSlots] = {};  // not referenced: what was last given
    SSamplerRecord samplers[kSlots];
    int depthState[3] = {0, 0, 0};
    int depthStencilState[9] = {};  // in the order SetDepthStencilState takes them
    bool depthDisabled = false;
    int stencilReference = 0;
    int rasterMode = 0;
    int blendState[8] = {};  // in the order SetBlendState takes them
    int blendStateSeparate[11] = {};
    int colorWriteMask[4] = {1, 1, 1, 1};
    bool finalized = false;
    IConstantBufferSet* sceneConstants = nullptr;  // of the last draw
    int beginCount = 0;
    int applyCount = 0;
    int endCount = 0;
};

class IDeviceState : public IInterface {
public:
    virtual int Begin() = 0;
    virtual void SetSceneConstants(IConstantBufferSet* constants) = 0;
    virtual void Apply() = 0;
    virtual void End() = 0;

    virtual void SetProgram(int program, int variant) = 0;
    virtual void SetConstantBufferSet(IConstantBufferSet* constants) = 0;  // a reference is kept
    virtual IConstantBufferSet* GetConstantBufferSet() = 0;                // no reference
    virtual void SetTexture(int place, ITexture* texture) = 0;
    virtual void SetSampler(int place, int filter, int address, const float border[4]) = 0;
    virtual void SetTextureSampler(int place, int filter, int address, const float border[4]) = 0;
    virtual void CopyFrom(IDeviceState* other) = 0;
    virtual void SetDepthState(int enable, int write, int compare) = 0;
    // The depth test as SetDepthState takes it, then the stencil test: the
    // bits written and read, the compare, the operation where the test
    // passes and where it fails.
    virtual void SetDepthStencilState(int depthEnable, int depthWrite, int depthCompare, int stencilEnable,
                                      int stencilWriteMask, int stencilReadMask, int stencilCompare,
                                      int stencilPassOp, int stencilFailOp) = 0;
    virtual void DisableDepth() = 0;
    virtual void SetStencilReference(int reference) = 0;
    virtual void SetRasterMode(int cullMode) = 0;
    // As SetBlendStateSeparate with alpha blended as the colour.
    virtual void SetBlendState(int enable, int colourOp, int source, int destination, int writeR, int writeG,
                               int writeB, int writeA) = 0;
    // enable, colour op, source, destination, alpha op, source alpha,
    // destination alpha, write R, G, B, A.
    virtual void SetBlendStateSeparate(int enable, int colourOp, int source, int destination, int alphaOp,
                                       int sourceAlpha, int destinationAlpha, int writeR, int writeG,
                                       int writeB, int writeA) = 0;
    virtual void SetColorWriteMask(int r, int g, int b, int a) = 0;
    virtual void Finalize() = 0;

    virtual const SDeviceStateRecord& GetRecord() = 0;
};

}  // namespace Vurne
