#include "Render/CRenderContext.h"

namespace Vurne {

CRenderContext::CRenderContext(int width, int height, int threads)
    : m_backBuffer(new CTexture(width, height, CTexture::EKind::Render)),
      m_names(std::make_shared<CTextureNames>())
{
    setThreadCount(threads);
}

CRenderContext::~CRenderContext()
{
    m_rasterizer.reset();
    if (m_bound) m_bound->Release();
    m_backBuffer->Release();
}

// Draws queued for the target bound before stay queued: they name their
// own target, and a draw into another seals them (see CRasterizer).
void CRenderContext::bind(CTexture* texture)
{
    if (texture == m_backBuffer) texture = nullptr;
    if (texture) texture->AddRef();
    if (m_bound) m_bound->Release();
    m_bound = texture;
}

void CRenderContext::setThreadCount(int threads)
{
    FlushAllPendingDraws();
    m_rasterizer.reset();
    m_pool = std::make_unique<CThreadPool>(threads);
    m_rasterizer = std::make_unique<CRasterizer>(m_pool.get());
}

}  // namespace Vurne
