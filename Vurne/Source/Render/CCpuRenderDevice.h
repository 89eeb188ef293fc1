#pragma once
// CCpuRenderDevice: the graphics device. Owns the render context (back
// buffer, bound target, threads), the default and dither textures and the
// list of shared pass textures; makes textures and draw objects. Presenting
// hands the back buffer to the core's callback.
#include <memory>
#include <string>
#include <vector>

#include "Render/CRenderContext.h"
#include "Render/SPassCall.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/RenderDeviceFactory.h"

namespace Vurne {

class CCpuRenderDevice final : public TRefCounted<IRenderDevice> {
public:
    CCpuRenderDevice(int width, int height, IFileSystem* fileSystem, PresentCallback onPresent);
    ~CCpuRenderDevice() override;

    int BeginScene() override;
    int Clear(int flags, const uint32_t* colour) override;
    int Present() override;
    int DeviceReset() override;
    int DrawText(const int pos[2], const uint8_t rgba[4], const char* font, const char* text) override;

    ITexture* LoadTexture(const char* name, int flag, const int32_t rect[4]) override;
    ITexture* GetDitherTexture() override;
    ITexture* GetDefaultTexture() override;
    ITexture* CreateDynamicTexture(int width, int height) override;
    ITexture* CreateRenderTexture(int width, int height, int format, int reserved1, int format2,
                                  int reserved2) override;
    ITexture* CreateNamedRenderTexture(const char* name, int width, int height, int format, int reserved1,
                                       int format2, int reserved2) override;
    ITexture* CreatePassRenderTexture(int index, int width, int height, int format, int reserved1,
                                      int reserved2, int reserved3) override;

    ITexture* GetRenderTarget(int index) override;
    int SetRenderTarget(ITexture* target) override;
    int ClearTexture(ITexture* texture, const uint32_t* colour) override;
    int CopyTexture(ITexture* source, ITexture* destination, int mode) override;
    int CopyTextureRect(ITexture* source, const int32_t sourceRect[4], ITexture* destination,
                        const int32_t destinationRect[4]) override;
    int CopyRenderTarget(ITexture* source, ITexture* destination, int reserved) override;
    int SaveTexture(const char* path, ITexture* texture, int format) override;

    ISpriteObject* CreateSpriteObject(ITexture* texture, int kind, int a, int b) override;
    IDrawObject* CreateColorObject(int a) override;
    IMaskObject* CreateMaskObject(ITexture* texture, int kind) override;
    IDisplacementObject* CreateDisplacementObject(const Vector2D* size) override;
    IShadeMaskObject* CreateShadeMaskObject() override;
    ICamera* CreateCamera() override;
    ILineObject* CreateLineObject(int vertexCapacity) override;
    IParticleBatch* CreateParticleBatch(int capacityInQuads, ITexture* texture) override;

    ISprite3DObject* CreateSprite3DObject(int kind, ITexture* texture) override;
    IDeviceState* CreateDeviceState() override;
    IConstantBufferSet* CreateConstantBufferSet() override;
    IMeshBuffer* CreateMeshBuffer() override;
    IInterface* CreatePointLight() override;
    ICustomEffect* LoadEffect(const char* path) override;
    IDepthBuffer* CreateDepthBuffer(int width, int height) override;
    ITexture* GetBackBuffer() override;
    void SetRenderTargets(ITexture* const* targets, int count) override;
    void SetDepthBuffer(IDepthBuffer* depth) override;
    void ClearDepth(IDepthBuffer* depth) override;
    void ClearRenderTarget(ITexture* target, const ColorF& colour) override;
    void ResetState() override;

    // Only the test hooks (TestRender.h) call these three.
    // The number of renderer threads: 0 = VURNE_RENDER_THREADS, else one per core.
    void SetThreadCount(int threads);
    // The texture's next PollState answers 1 once.
    void SimulateContentLoss(ITexture* texture);
    // While a log is set, every call the 3D passes make on the device is
    // appended to it; null stops the logging.
    void SetPassCallLog(std::vector<SPassCall>* log) { m_passCallLog = log; }

    // The last reason a load or save failed, for the log and tests.
    const std::string& lastError() const { return m_lastError; }

private:
    void QueueFill(CTexture& texture, uint32_t colour);
    bool readFile(const char* name, std::vector<uint8_t>& bytes);
    CTexture* makeRenderTexture(int width, int height);
    // Appends one entry to the pass-call log, when one is set.
    void logPassCall(SPassCall&& call);

    std::shared_ptr<CRenderContext> m_context;
    IFileSystem* m_fileSystem;
    PresentCallback m_onPresent;
    CTexture* m_defaultTexture = nullptr;
    CTexture* m_ditherTexture = nullptr;
    // Shared pass textures, by their arguments; entries hold no reference.
    std::shared_ptr<CTextureNames> m_passTextures;
    std::string m_lastError;
    std::vector<SPassCall>* m_passCallLog = nullptr;  // not owned
};

}  // namespace Vurne
