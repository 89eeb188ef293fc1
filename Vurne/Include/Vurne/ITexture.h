#pragma once
// ITexture: an RGBA8 surface of the graphics device (red in the first byte,
// straight alpha, pitch = width x 4). Textures are loaded images, render
// textures, dynamic textures or engine-side stand-ins; the device treats a
// texture it did not make as an empty 0 x 0 texture.
#include <cstdint>

#include "Vurne/IInterface.h"
#include "Vurne/Vector2D.h"

namespace Vurne {

class ITexture : public IInterface {
public:
    virtual const int32_t* GetSize() = 0;                  // [0] width, [1] height
    virtual void GetName(char* buffer, int capacity) = 0;  // "" when anonymous; always NUL-terminated
    virtual Vector2D GetUVScale() = 0;                     // (1/w, 1/h); (0, 0) when empty
    virtual int GetKind() = 0;                             // 2 = pixels readable
    virtual bool IsLoading() = 0;                          // loading is synchronous: false

    // Pixel access: GetData is valid between a successful Lock and Unlock;
    // what is written there is seen by later draws.
    virtual int Lock(int flags, int reserved) = 0;  // negative: no pixels (0 x 0)
    virtual uint8_t* GetData() = 0;
    virtual int GetPitch() = 0;  // bytes per row
    virtual void Unlock() = 0;

    // Surface capture protocol of the callers; content is never lost here.
    virtual int BeginCapture() = 0;
    virtual int EndCapture(const uint32_t* arg) = 0;
    virtual int PollState(const uint32_t* arg) = 0;  // non-zero: the content must be repainted
    virtual void AcknowledgeCapture(const uint32_t* arg) = 0;
    virtual void PrepareRead() = 0;
    virtual void EndRead() = 0;
};

}  // namespace Vurne
