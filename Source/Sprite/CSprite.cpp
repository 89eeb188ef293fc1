#include "Sprite/CSprite.h"

#include "App/CApp.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

uint32_t whiteWithAlpha(float opacity)
{
    const float clamped = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
    const uint32_t alpha = static_cast<uint32_t>(clamped * 255.0f + 0.5f);
    return (alpha << 24) | 0x00FFFFFFu;
}

}  // namespace

CSprite::CSprite()
{
    fade.start(1.0f, 1.0f, 0u, 0);
    scale.start(Vurne::Vector2D(1.0f, 1.0f), Vurne::Vector2D(1.0f, 1.0f), 0u, 0);
}

CSprite::CSprite(Vurne::ITexture* texture) : CSprite()
{
    setTexture(texture);
    if (texture) {
        const int32_t* size = texture->GetSize();
        m_sourceRect[2] = size[0];
        m_sourceRect[3] = size[1];
    }
}

CSprite::CSprite(Vurne::ITexture* texture, const Vurne::Vector2D&, const int sourceRect[4]) : CSprite()
{
    setTexture(texture);
    for (int i = 0; i < 4; ++i) m_sourceRect[i] = sourceRect[i];
}

CSprite::~CSprite()
{
    Vurne::SafeRelease(m_renderObject);
    setTexture(nullptr);
}

void CSprite::setTexture(Vurne::ITexture* texture)
{
    if (texture == m_texture) return;
    if (texture) texture->AddRef();
    Vurne::ITexture* previous = m_texture;
    m_texture = texture;
    if (previous) previous->Release();
}

int CSprite::create()
{
    CApp* app = CApp::instance;
    if (!app || !app->renderDevice) return -1;
    Vurne::SafeRelease(m_renderObject);
    m_renderObject = app->renderDevice->CreateSpriteObject(m_texture, 1, 1, 1);
    return m_renderObject ? 0 : -1;
}

void CSprite::commit(int flag)
{
    if (m_renderObject && flag) m_renderObject->Commit();
}

int CSprite::update()
{
    fade.update();
    scale.update();
    return 0;
}

int CSprite::prepareRender()
{
    m_fadeChanged = false;
    return 0;
}

// Draws the source rectangle over the whole bound target, scaled about
// the centre, in the fade's opacity.
int CSprite::render()
{
    if (!m_renderObject || !m_texture) return 0;
    const int32_t* size = m_texture->GetSize();
    if (size[0] <= 0 || size[1] <= 0) return 0;
    const float u0 = static_cast<float>(m_sourceRect[0]) / static_cast<float>(size[0]);
    const float v0 = static_cast<float>(m_sourceRect[1]) / static_cast<float>(size[1]);
    const float u1 = static_cast<float>(m_sourceRect[0] + m_sourceRect[2]) / static_cast<float>(size[0]);
    const float v1 = static_cast<float>(m_sourceRect[1] + m_sourceRect[3]) / static_cast<float>(size[1]);
    const float sx = scale.m_scaledValue.x;
    const float sy = scale.m_scaledValue.y;
    const Vurne::Vector4D corners[4] = {
        {-sx, sy, 0.0f, 1.0f}, {sx, sy, 0.0f, 1.0f}, {-sx, -sy, 0.0f, 1.0f}, {sx, -sy, 0.0f, 1.0f}};
    const uint32_t colour = whiteWithAlpha(fade.m_scaledValue);
    const uint32_t colours[4] = {colour, colour, colour, colour};
    const Vurne::Vector2D uvs[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    m_renderObject->SetBlendMode(Vurne::kBlendAlpha);
    m_renderObject->BeginInstances();
    m_renderObject->AddInstance(corners, colours, uvs);
    m_renderObject->EndInstances();
    return m_renderObject->Draw(nullptr, nullptr, nullptr);
}

}  // namespace Vaskel
