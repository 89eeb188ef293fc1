/*
 * Answers as a touch device without contacts: counts, states and times are 0, and positions, moves
 * and velocities come back as zeros. The const int* arguments are never read, so their values make
 * no difference.
 */
#pragma once
// The touch device that tasks below the top of the stack see: no contact.
#include "Vurne/ITouch.h"
#include "Vurne/Vector2D.h"

namespace Vaskel {

class INullTouch final : public Vurne::ITouch {
public:
    int AddRef() override { return 0; }
    int Release() override { return 0; }
    int GetRefCount() override { return 0; }
    int GetContactCount() override { return 0; }
    int GetState(const int*) override { return 0; }
    int IsMoving(const int*) override { return 0; }
    int GetTime(const int*) override { return 0; }
    // The output is overwritten rather than left alone, so a caller with an uninitialised array
    // still reads 0, 0.
    void GetMove(int32_t out[2], const int*) override { zero(out); }
    void GetPosition(int32_t out[2], const int*) override { zero(out); }
    void GetVelocity(Vurne::Vector2D* out, const int*) override
    {
        if (out) *out = Vurne::Vector2D(0.0f, 0.0f);
    }
    void Clear() override {}

private:
    // Shared by the two integer outputs; a null array is skipped.
    static void zero(int32_t out[2])
    {
        if (out) out[0] = out[1] = 0;
    }
};

}  // namespace Vaskel
