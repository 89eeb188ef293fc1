#pragma once
// CEffectRandomShake: a shake whose every swing goes to a random point inside
// the current amplitude (each axis scaled by a draw in -1..1). Every swing
// lasts one period; the swing that begins less than a period plus the
// remainder (duration mod period) before the end is shrunk by the remainder's
// share of a period, and the last stretch swings back to zero. The generator
// starts from the middleware's default seed and is saved with the effect, so
// a loaded shake draws the same targets as the saved one would have.
#include "Tween/CEffectShake.h"
#include "Vurne/CRandom.h"

namespace Vaskel {

class CEffectRandomShake : public CEffectShake {
public:
    Vurne::CRandom m_random;

    CEffectRandomShake() { m_kind = kKindRandomShake; }

    int start(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
              unsigned durationMs, int easing, int swingEasing) override;
    void update() override;
    void setTimer(float t) override;
    // The shake's record, then a second record with the generator's state.
    int save(CFile& file) override;
    int load(CFile& file) override;

private:
    // The current amplitude with each axis scaled by a draw in -1..1 (x, y, z).
    Vurne::Vector3D drawTarget();
    // A new target for the next swing, shrunk near the end, over the swing's
    // own duration.
    void startNextSwing();
    // Index of the swing that a time falls in.
    int64_t swingIndex(float time) const;
};

}  // namespace Vaskel
