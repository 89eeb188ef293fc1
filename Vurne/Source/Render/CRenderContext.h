#pragma once
// CRenderContext: what the device and its draw objects share: the back
// buffer, the bound render target, the thread pool and the rasterizer. Draw
// objects hold it by shared pointer, so one that outlives the device still
// draws safely (into the back buffer the context keeps).
#include <memory>

#include "Render/CRasterizer.h"
#include "Render/CTexture.h"
#include "Render/CTextureNames.h"
#include "Render/CThreadPool.h"

namespace Vurne {

class CRenderContext {
public:
    CRenderContext(int width, int height, int threads);
    ~CRenderContext();
    CRenderContext(const CRenderContext&) = delete;
    CRenderContext& operator=(const CRenderContext&) = delete;

    CTexture* backBuffer() const { return m_backBuffer; }
    // The bound target: a render texture, or null for the back buffer.
    CTexture* boundTexture() const { return m_bound; }
    CTexture* target() const { return m_bound != nullptr ? m_bound : m_backBuffer; }
    void bind(CTexture* texture);  // keeps a reference while bound
    int screenWidth() const { return m_backBuffer->width(); }
    int screenHeight() const { return m_backBuffer->height(); }

    void setThreadCount(int threads);
    CRasterizer& rasterizer() { return *m_rasterizer; }
    std::shared_ptr<CTextureNames> names() const { return m_names; }

private:
    CTexture* m_backBuffer;
    CTexture* m_bound = nullptr;
    std::unique_ptr<CThreadPool> m_pool;
    std::unique_ptr<CRasterizer> m_rasterizer;
    std::shared_ptr<CTextureNames> m_names;
};

}  // namespace Vurne
