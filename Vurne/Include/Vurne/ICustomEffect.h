#pragma once
// ICustomEffect: an effect program of the 3D passes, loaded by path. With 3D
// rendering off it records its textures and sampler states.
#include "Vurne/IInterface.h"

namespace Vurne {

class IDeviceState;
class ITexture;

class ICustomEffect : public IInterface {
public:
    virtual void SetTexture(int slot, ITexture* texture) = 0;
    virtual void SetSamplerState(int slot, int filter, int address) = 0;
    virtual IDeviceState* GetState() = 0;  // no reference
    virtual void Apply() = 0;
    virtual void Draw() = 0;
    virtual int GetDrawCount() = 0;  // with 3D drawing off, the one trace of the draws
};

}  // namespace Vurne
