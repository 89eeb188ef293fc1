#pragma once
// CCustomEffect: an effect program of the 3D passes; it records its
// textures and samplers in its own device state, whose constant-buffer set
// is the effect's own, and counts draws.
#include "Render/CConstantBufferSet.h"
#include "Render/CDeviceState.h"
#include "Vurne/ICustomEffect.h"

namespace Vurne {

class CCustomEffect final : public TRefCounted<ICustomEffect> {
public:
    CCustomEffect() : m_state(new CDeviceState)
    {
        IConstantBufferSet* constants = new CConstantBufferSet;
        m_state->SetConstantBufferSet(constants);
        constants->Release();
    }
    ~CCustomEffect() override { m_state->Release(); }

    void SetTexture(int slot, ITexture* texture) override { m_state->SetTexture(slot, texture); }
    void SetSamplerState(int slot, int filter, int address) override
    {
        m_state->SetSampler(slot, filter, address, nullptr);
    }
    IDeviceState* GetState() override { return m_state; }
    void Apply() override { m_state->Apply(); }
    void Draw() override { ++m_draws; }
    int GetDrawCount() override { return m_draws; }

private:
    CDeviceState* m_state;
    int m_draws = 0;
};

}  // namespace Vurne
