#pragma once
// Helpers of the full-screen effect passes: the pixel constants of an
// effect's own state, and the two-step blur that runs one effect into a
// work target and a second one back into the pass's targets.
#include <functional>

namespace Vurne {
class IConstantBuffer;
class ICustomEffect;
class IRenderDevice;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CScene;

namespace ScenePassEffects {

// Loads an effect; null when the file is missing or there is no device.
Vurne::ICustomEffect* load(const char* path);
// Pixel buffer 0 of the effect's constant set, created with that many bytes
// when bytes > 0; null without an effect, a set or the buffer.
Vurne::IConstantBuffer* pixelBuffer(Vurne::ICustomEffect* effect, int bytes = 0);
// Commits the effect's constant set, when it has one.
void commit(Vurne::ICustomEffect* effect);
// Binds one target alone.
void bindAlone(Vurne::IRenderDevice& device, Vurne::ITexture* target);
void release(Vurne::ICustomEffect*& effect);
void release(Vurne::ITexture*& texture);

}  // namespace ScenePassEffects

}  // namespace Vaskel
