#pragma once
// IRenderDevice: the graphics device, a CPU renderer. Every texture is an
// RGBA8 surface in memory; drawing is deterministic to the bit and does not
// depend on the number of threads. Named render textures are found by their
// "suf://" names; images are PNG or JPEG, detected by their first bytes.
// Colours are packed words, red in the low byte, alpha in the top byte.
// Creating operations hand the caller one reference; plain getters none.
#include <cstdint>

#include "Vurne/ColorF.h"
#include "Vurne/IInterface.h"
#include "Vurne/Vector2D.h"

namespace Vurne {

class ICamera;
class IConstantBufferSet;
class ICustomEffect;
class IDepthBuffer;
class IDeviceState;
class IDisplacementObject;
class IDrawObject;
class ILineObject;
class IMaskObject;
class IMeshBuffer;
class IParticleBatch;
class IShadeMaskObject;
class ISprite3DObject;
class ISpriteObject;
class ITexture;

class IRenderDevice : public IInterface {
public:
    // Frame.
    virtual int BeginScene() = 0;                              // binds the back buffer
    virtual int Clear(int flags, const uint32_t* colour) = 0;  // flags 1: fill the bound target
    virtual int Present() = 0;
    virtual int DeviceReset() = 0;
    // Draws the text literally with a built-in face into the bound target.
    virtual int DrawText(const int pos[2], const uint8_t rgba[4], const char* font, const char* text) = 0;

    // Textures.
    virtual ITexture* LoadTexture(const char* name, int flag = 0, const int32_t rect[4] = nullptr) = 0;
    virtual ITexture* GetDitherTexture() = 0;   // 4 x 4 ordered thresholds
    virtual ITexture* GetDefaultTexture() = 0;  // 1 x 1 opaque white
    virtual ITexture* CreateDynamicTexture(int width, int height) = 0;
    virtual ITexture* CreateRenderTexture(int width, int height, int format, int reserved1, int format2,
                                          int reserved2) = 0;
    virtual ITexture* CreateNamedRenderTexture(const char* name, int width, int height, int format,
                                               int reserved1, int format2, int reserved2) = 0;
    virtual ITexture* CreatePassRenderTexture(int index, int width, int height, int format, int reserved1,
                                              int reserved2, int reserved3) = 0;

    // Render targets, clears and copies.
    virtual ITexture* GetRenderTarget(int index) = 0;   // null: the back buffer
    virtual int SetRenderTarget(ITexture* target) = 0;  // null: the back buffer
    virtual int ClearTexture(ITexture* texture, const uint32_t* colour) = 0;
    virtual int CopyTexture(ITexture* source, ITexture* destination, int mode) = 0;  // 0 texels, 2 scaled
    virtual int CopyTextureRect(ITexture* source, const int32_t sourceRect[4], ITexture* destination,
                                const int32_t destinationRect[4]) = 0;
    virtual int CopyRenderTarget(ITexture* source, ITexture* destination, int reserved) = 0;
    virtual int SaveTexture(const char* path, ITexture* texture, int format) = 0;  // PNG

    // Draw objects.
    virtual ISpriteObject* CreateSpriteObject(ITexture* texture, int kind, int a, int b) = 0;
    virtual IDrawObject* CreateColorObject(int a) = 0;
    virtual IMaskObject* CreateMaskObject(ITexture* texture, int kind) = 0;
    virtual IDisplacementObject* CreateDisplacementObject(const Vector2D* size) = 0;
    virtual IShadeMaskObject* CreateShadeMaskObject() = 0;
    virtual ICamera* CreateCamera() = 0;
    virtual ILineObject* CreateLineObject(int vertexCapacity) = 0;
    virtual IParticleBatch* CreateParticleBatch(int capacityInQuads, ITexture* texture) = 0;

    // 3D passes: recorded only.
    virtual ISprite3DObject* CreateSprite3DObject(int kind, ITexture* texture) = 0;
    virtual IDeviceState* CreateDeviceState() = 0;
    virtual IConstantBufferSet* CreateConstantBufferSet() = 0;
    virtual IMeshBuffer* CreateMeshBuffer() = 0;
    virtual IInterface* CreatePointLight() = 0;
    virtual ICustomEffect* LoadEffect(const char* path) = 0;
    virtual IDepthBuffer* CreateDepthBuffer(int width, int height) = 0;
    virtual ITexture* GetBackBuffer() = 0;  // no reference
    virtual void SetRenderTargets(ITexture* const* targets, int count) = 0;
    virtual void SetDepthBuffer(IDepthBuffer* depth) = 0;
    virtual void ClearDepth(IDepthBuffer* depth) = 0;
    virtual void ClearRenderTarget(ITexture* target, const ColorF& colour) = 0;
    virtual void ResetState() = 0;
};

}  // namespace Vurne
