/*
 * Turns the settings and quads gathered by the setters into draw records for the rasterizer. Draw
 * sends colour and sprite objects to the context's current target, while a mask goes through
 * drawMask, which renders into a surface of its own and reduces the result to one coverage byte
 * per pixel. Both paths share fillSettings, which copies the plain values, takes views of the
 * textures and scales texture coordinates to texels. A masked draw reads the mask's coverage
 * through a raw pointer, so the mask must run queued draws before it changes or frees those bytes.
 */
#include "Render/CSpriteObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Render/CDisplacementObject.h"
#include "Render/CRenderContext.h"
#include "Render/CShadeMaskObject.h"
#include "Render/CTexture.h"
#include "Render/MathTypes.h"
#include "Render/PixelMath.h"
#include "Vurne/ICamera.h"
#include "Vurne/IDrawObject.h"

namespace Vurne {

namespace {

// Stores value in slot, keeping one reference to it and dropping the old one.
template <class T>
void Hold(T*& slot, T* value)
{
    // The new reference is taken before the old one is dropped, so storing the object already held
    // cannot bring its count to zero in between.
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

// Gives an empty view when CTexture::From yields null or the texture has no area, so callers can
// test the view instead of the pointer.
STextureView ViewOf(ITexture* texture)
{
    STextureView view;
    CTexture* own = CTexture::From(texture);
    if (own && own->width() > 0 && own->height() > 0) {
        view.pixels = std::as_const(*own).pixels();  // read, not written
        view.width = own->width();
        view.height = own->height();
        view.generation = own->generation();
    }
    return view;
}

// Keeps what is left above the next lower whole number: 2.25 gives 0.25 and -0.25 gives 0.75. NaN
// and infinity give 0, so a bad offset does not spread into the texture coordinates.
float Fraction(float v)
{
    return std::isfinite(v) ? v - std::floor(v) : 0.0f;
}

// Something for maskCoverage to point at when a mask has no coverage: the pointer is then not
// null, and the mask's width and height are 0.
constexpr uint8_t kNoCoverage = 0;

}  // namespace

// Kind 6 selects ReplaceRgb, but only in the sprite role; every other combination multiplies. The
// blend mode starts at 0 for a mask and at 1 for the other roles, until SetBlendMode changes it.
CSpriteObject::CSpriteObject(std::shared_ptr<CRenderContext> context, ERole role, ITexture* texture, int kind)
    : m_context(std::move(context)),
      m_role(role),
      m_colourMode(kind == 6 && role == ERole::Sprite ? EColourMode::ReplaceRgb : EColourMode::Multiply),
      m_blendMode(role == ERole::Mask ? 0 : 1)
{
    Hold(m_texture, texture);
}

CSpriteObject::~CSpriteObject()
{
    if (m_role == ERole::Mask) FlushAllPendingDraws();  // queued draws may read the coverage
    SafeRelease(m_texture);
    SafeRelease(m_mask);
    SafeRelease(m_rule);
    SafeRelease(m_dither);
    SafeRelease(m_camera);
    SafeRelease(m_pageBack);
    SafeRelease(m_displacement);
    SafeRelease(m_shadeMask);
    SafeRelease(m_surface);
}

void CSpriteObject::SetMask(IMaskObject* mask)
{
    // An object of another class casts to null, which removes the current mask just as a null
    // argument does.
    Hold(m_mask, dynamic_cast<CSpriteObject*>(mask));
}

int CSpriteObject::SetTransitionTexture(ITexture* rule)
{
    Hold(m_rule, rule);
    return 0;
}

// The first two values are ignored; only the current position and the vagueness are kept for the
// draw.
void CSpriteObject::SetTransition(float, float, float current, float vague)
{
    m_transitionCurrent = current;
    m_transitionVague = vague;
}

void CSpriteObject::SetCamera(ICamera* camera)
{
    Hold(m_camera, camera);
}

void CSpriteObject::SetDither(ITexture* pattern, const Vector2D& scale)
{
    Hold(m_dither, pattern);
    m_ditherScale[0] = scale.x;
    m_ditherScale[1] = scale.y;
}

void CSpriteObject::SetInstanceCount(uint32_t count)
{
    // This only reserves room, and the cap limits what a huge count can allocate here. More
    // instances than announced can still be added.
    m_pending.reserve(std::min<uint32_t>(count, 65536));
}

// Quads added from here on gather in m_pending, so a Draw before EndInstances still uses the list
// published last.
void CSpriteObject::BeginInstances()
{
    m_pending.clear();
    m_building = true;
}

void CSpriteObject::EndInstances()
{
    // The swap publishes the new list in one step and gives the old list's storage to m_pending
    // for the next build. Without a BeginInstances before it, m_pending is empty, so this call
    // empties the published list.
    m_instances.swap(m_pending);
    m_pending.clear();
    m_building = false;
}

// Null corners drop the call, null colours become 0xFFFFFFFF at each corner, and null uvs become
// default coordinates. Outside a BeginInstances and EndInstances pair the quad is appended to the
// published list itself, which keeps growing until an EndInstances replaces it.
void CSpriteObject::addInstance(const Vector4D corners[4], const uint32_t colours[4], const Vector2D* uvs)
{
    if (corners == nullptr) return;
    SInstance instance;
    for (int i = 0; i < 4; ++i) {
        instance.corners[i] = corners[i];
        instance.colours[i] = colours ? colours[i] : 0xFFFFFFFFu;
        instance.uvs[i] = uvs ? uvs[i] : Vector2D();
    }
    (m_building ? m_pending : m_instances).push_back(instance);
}

void CSpriteObject::AddColorInstance(const Vector4D corners[4], const uint32_t colours[4])
{
    addInstance(corners, colours, nullptr);
}

void CSpriteObject::AddInstance(const Vector4D corners[4], const uint32_t colours[4], const Vector2D uvs[4])
{
    addInstance(corners, colours, uvs);
}

void CSpriteObject::AddQuad(const Matrix4x4& matrix, const Vector4D corners[4], const uint32_t colours[4],
                            const Vector2D uvs[4])
{
    // Tested here too, because the corners are read below before addInstance can check them.
    if (corners == nullptr) return;
    Vector4D moved[4];
    for (int i = 0; i < 4; ++i) {
        // The transform works on a copy, so the caller's corners stay as they were.
        moved[i] = corners[i];
        moved[i].Transform(matrix);
    }
    addInstance(moved, colours, uvs);
}

void CSpriteObject::SetTexture(ITexture* texture)
{
    Hold(m_texture, texture);
}

void CSpriteObject::SetDrawRect(const float rect[4])
{
    // Null turns clipping to the rectangle off; the old numbers stay stored but are not read while
    // the flag is false.
    m_hasDrawRect = rect != nullptr;
    if (rect) std::copy(rect, rect + 4, m_drawRect);
}

// A null offset resets both axes to zero, which also turns wrapping off in the next draw.
void CSpriteObject::SetUVOffset(const Vector2D* offset)
{
    m_uvOffset[0] = offset ? offset->x : 0.0f;
    m_uvOffset[1] = offset ? offset->y : 0.0f;
}

void CSpriteObject::SetMonochrome(float power, float cb, float cr)
{
    m_colour.monoPower = power;
    m_colour.monoCb = cb;
    m_colour.monoCr = cr;
}

void CSpriteObject::SetColorBalance(float r, float g, float b, float a)
{
    m_colour.balance[0] = r;
    m_colour.balance[1] = g;
    m_colour.balance[2] = b;
    m_colour.balance[3] = a;
}

void CSpriteObject::SetColorLevel(float min, float max, float power)
{
    m_colour.levelMin = min;
    m_colour.levelMax = max;
    m_colour.levelPower = power;
}

void CSpriteObject::SetShadingParameter(int level, float density)
{
    m_colour.shadingLevel = level;
    m_colour.shadingDensity = density;
}

void CSpriteObject::SetRadialBlurCenter(const Vector2D& c)
{
    m_warp.radialCentre[0] = c.x;
    m_warp.radialCentre[1] = c.y;
}

void CSpriteObject::SetDirectionalBlurDirection(const Vector2D& d)
{
    m_warp.directionalDirection[0] = d.x;
    m_warp.directionalDirection[1] = d.y;
}

void CSpriteObject::SetRippleCenter(const Vector2D& c)
{
    m_warp.rippleCentre[0] = c.x;
    m_warp.rippleCentre[1] = c.y;
}

void CSpriteObject::SetLensCenter(const Vector2D& c)
{
    m_warp.lensCentre[0] = c.x;
    m_warp.lensCentre[1] = c.y;
}

void CSpriteObject::SetPageDirection(const Vector2D& d)
{
    m_warp.pageDirection[0] = d.x;
    m_warp.pageDirection[1] = d.y;
}

void CSpriteObject::SetPageBackColor(float r, float g, float b, float a)
{
    m_warp.pageBackColour[0] = r;
    m_warp.pageBackColour[1] = g;
    m_warp.pageBackColour[2] = b;
    m_warp.pageBackColour[3] = a;
}

void CSpriteObject::SetPageBackTexture(ITexture* texture)
{
    Hold(m_pageBack, texture);
}

void CSpriteObject::SetDisplacementMap(IDisplacementObject* map)
{
    // A map of another class casts to null, and the draw then gets an empty displacement view.
    Hold(m_displacement, dynamic_cast<CDisplacementObject*>(map));
}

void CSpriteObject::SetShadeMask(IShadeMaskObject* mask)
{
    Hold(m_shadeMask, dynamic_cast<CShadeMaskObject*>(mask));
}

void CSpriteObject::SetTargetSize(const int32_t size[2])
{
    constexpr int kMaxSide = 16384;
    // A rejected size leaves the earlier one in force. Zero is accepted, and makes drawMask fall
    // back to the size of the current target.
    if (size == nullptr || size[0] < 0 || size[1] < 0 || size[0] > kMaxSide || size[1] > kMaxSide) return;
    m_coverageSize[0] = size[0];
    m_coverageSize[1] = size[1];
}

// Freezes the object's state into st for one draw into target. When a sampled texture is the
// target itself, sourceCopy receives the target's pixels and the views point into it, so the
// caller must keep it alive as long as the settings. Colours are multiplied by colourMul if it is
// given.
void CSpriteObject::fillSettings(SDrawSettings& st, CTexture* target, const float* colourMul,
                                 std::vector<uint8_t>& sourceCopy)
{
    st.target = target->queuedTargetPixels();
    st.targetWidth = target->width();
    st.targetHeight = target->height();
    st.clipX0 = 0;
    st.clipY0 = 0;
    st.clipX1 = st.targetWidth;
    st.clipY1 = st.targetHeight;
    if (m_hasDrawRect) {
        // A pixel counts as inside when its centre is, and the right and bottom limits are
        // exclusive. With x 10.2 and width 5 the limits are ceil(9.7) = 10 and ceil(14.7) = 15, so
        // columns 10 to 14 are drawn. The max and min keep the limits within the target.
        st.clipX0 = std::max(st.clipX0, CeilToInt(m_drawRect[0] - 0.5f));
        st.clipY0 = std::max(st.clipY0, CeilToInt(m_drawRect[1] - 0.5f));
        st.clipX1 = std::min(st.clipX1, CeilToInt(m_drawRect[0] + m_drawRect[2] - 0.5f));
        st.clipY1 = std::min(st.clipY1, CeilToInt(m_drawRect[1] + m_drawRect[3] - 0.5f));
    }
    st.blendMode = m_blendMode;

    // A colour object gets an empty view even if SetTexture gave it a texture.
    if (m_role != ERole::Colour) st.texture = ViewOf(m_texture);
    // Whether the draw hides what lies under it: asked only of a plain
    // alpha-blended sprite of one quad, which may cover whole layers.
    if (!st.texture.empty() && m_blendMode == kBlendAlpha && m_instances.size() == 1 && !m_mask && !m_rule &&
        !m_dither)
        st.textureOpaque = CTexture::From(m_texture)->isOpaque();
    // Masks without a texture draw their corner colours; sprites sample
    // nothing, which an alpha blend leaves invisible.
    st.missingTexture = m_role == ERole::Sprite && st.texture.empty();
    st.linearFilter = m_linear;
    // This tests the whole offset, not its fraction, so an offset of exactly 1 turns wrapping on
    // although it shifts nothing.
    st.wrap = m_uvOffset[0] != 0.0f || m_uvOffset[1] != 0.0f;
    st.colourMode = m_colourMode;

    if (m_mask) {
        const std::vector<uint8_t>& coverage = m_mask->coverage();
        st.maskCoverage = coverage.empty() ? &kNoCoverage : coverage.data();
        st.maskWidth = coverage.empty() ? 0 : m_mask->coverageWidth();
        st.maskHeight = coverage.empty() ? 0 : m_mask->coverageHeight();
        st.maskInverse = m_mask->inverseAlpha();
        st.maskGeneration = m_mask->coverageGeneration();
    }
    st.rule = ViewOf(m_rule);
    st.transitionCurrent = m_transitionCurrent;
    st.transitionVague = m_transitionVague;
    st.dither = ViewOf(m_dither);
    st.ditherScale[0] = m_ditherScale[0];
    st.ditherScale[1] = m_ditherScale[1];
    st.colour = m_colour;
    st.warp = m_warp;
    st.displacement = m_displacement ? ViewOf(m_displacement->texture()) : STextureView();
    st.shadeMask = m_shadeMask ? ViewOf(m_shadeMask->texture()) : STextureView();
    st.pageBack = ViewOf(m_pageBack);

    // A draw that samples its own target reads the target as it was before
    // this draw: queued draws run first, then the draw reads a copy.
    STextureView* views[] = {&st.texture,      &st.rule,      &st.dither,
                             &st.displacement, &st.shadeMask, &st.pageBack};
    const uint8_t* targetPixels = std::as_const(*target).pixels();
    for (STextureView* view : views) {
        if (view->pixels != targetPixels) continue;
        // The first view that matches makes the copy and later ones share it, so a sprite using
        // the target as both texture and rule copies the pixels once.
        if (sourceCopy.empty()) {
            FlushAllPendingDraws();
            sourceCopy.assign(targetPixels, targetPixels + target->byteCount());
        }
        view->pixels = sourceCopy.data();
        view->generation = 0;  // a copy: what it holds depends on earlier draws
    }
    // Clear blocks of a picture blended over the target leave it as it is:
    // the one-texel-per-pixel spans skip them without reading them. Asked,
    // as for textureOpaque, of a plain sprite of one quad, a layer that may
    // be mostly clear.
    if (!st.texture.empty() && m_blendMode == kBlendAlpha && m_instances.size() == 1 && !m_mask && !m_rule &&
        !m_dither) {
        const CTexture* picture = CTexture::From(m_texture);
        // This fails if the view was redirected to sourceCopy above: the clear blocks are those of
        // the picture itself, and are not used for the copy.
        if (picture != nullptr && picture->pixels() == st.texture.pixels)
            st.textureClearBlocks = picture->clearBlocks();
    }

    const float texW = static_cast<float>(st.texture.width);
    const float texH = static_cast<float>(st.texture.height);
    // Whole turns change nothing when the texture wraps, so only the fraction is added and
    // coordinates stay small. A u of 0.5 with an offset of 7.25 on a texture 256 texels wide
    // becomes (0.5 + 0.25) * 256 = 192.
    const float offU = Fraction(m_uvOffset[0]);
    const float offV = Fraction(m_uvOffset[1]);
    st.quads.resize(m_instances.size());
    for (size_t i = 0; i < m_instances.size(); ++i) {
        const SInstance& in = m_instances[i];
        SQuad& quad = st.quads[i];
        for (int c = 0; c < 4; ++c) {
            SVertex& v = quad.v[c];
            v.x = in.corners[c].x;
            v.y = in.corners[c].y;
            v.z = in.corners[c].z;
            v.w = in.corners[c].w;
            v.s = (in.uvs[c].x + offU) * texW;
            v.t = (in.uvs[c].y + offV) * texH;
            // The lowest byte is red and the highest alpha: 0x80FF4020 gives r 32, g 64, b 255 and
            // a 128.
            const uint32_t word = in.colours[c];
            float channels[4] = {static_cast<float>(word & 0xFF), static_cast<float>((word >> 8) & 0xFF),
                                 static_cast<float>((word >> 16) & 0xFF), static_cast<float>(word >> 24)};
            // The product is clamped to the byte range, so 200 times 1.5 gives 255 rather than
            // 300.
            if (colourMul) {
                for (int k = 0; k < 4; ++k)
                    channels[k] = std::clamp(channels[k] * colourMul[k], 0.0f, 255.0f);
            }
            v.r = channels[0];
            v.g = channels[1];
            v.b = channels[2];
            v.a = channels[3];
        }
    }
}

// Null arguments mean no offset, unchanged colours and a scale of 1. The result is 0 on every
// path, also when the target has no area and nothing is submitted.
int CSpriteObject::Draw(const Vector2D* offset, const float* colourMul, const float* scale)
{
    const float dx = offset ? offset->x : 0.0f;
    const float dy = offset ? offset->y : 0.0f;
    const float s = scale ? *scale : 1.0f;
    if (m_role == ERole::Mask) {
        drawMask(offset, colourMul, s);
        return 0;
    }
    CTexture* target = m_context->target();
    if (target->width() <= 0 || target->height() <= 0) return 0;
    auto settings = std::make_unique<SDrawSettings>();
    std::vector<uint8_t> sourceCopy;
    fillSettings(*settings, target, colourMul, sourceCopy);
    // Moving the vector hands over its buffer without relocating it, so views that point into
    // sourceCopy stay valid.
    m_context->rasterizer().submit(*target, std::move(settings), std::move(sourceCopy), dx, dy, s);
    return 0;
}

// A mask draws into its own surface, cleared first, and turns the result
// into coverage: alpha, times the grey level of the colour unless
// diffuse-only is set.
void CSpriteObject::drawMask(const Vector2D* offset, const float* colourMul, float scale)
{
    int width = m_coverageSize[0];
    int height = m_coverageSize[1];
    // If either side is unset, both come from the current target, so the mask follows a change of
    // target size at its next Draw.
    if (width <= 0 || height <= 0) {
        width = m_context->target()->width();
        height = m_context->target()->height();
    }
    const float dx = offset ? offset->x : 0.0f;
    const float dy = offset ? offset->y : 0.0f;
    auto settings = std::make_unique<SDrawSettings>();
    std::vector<uint8_t> sourceCopy;
    const bool sameSurface =
        m_surface != nullptr && m_surface->width() == width && m_surface->height() == height;
    if (sameSurface) {
        // A mask drawn the same as last time keeps its coverage. Nothing
        // queued then needs to run first, so the target's queue of draws
        // stays whole and may itself be found a repeat.
        fillSettings(*settings, m_surface, colourMul, sourceCopy);
        // The kept bytes are current only if they were made from the surface's present content,
        // with the same diffuse-only setting and for the same number of pixels.
        const bool coverageCurrent = m_coverageSource == m_surface->generation() &&
                                     m_coverageDiffuseOnly == m_diffuseOnly &&
                                     m_coverage.size() == static_cast<size_t>(width) * height;
        // A filled sourceCopy means the draw samples its own surface, so its result depends on
        // earlier content and the shortcut is not taken.
        if (coverageCurrent && sourceCopy.empty() &&
            CRasterizer::repeatsFillAndDraw(*m_surface, 0, *settings, dx, dy, scale))
            return;
    }
    FlushAllPendingDraws();  // queued draws may read the coverage about to change
    if (!sameSurface) {
        SafeRelease(m_surface);
        m_surface = CTexture::Create(width, height, CTexture::EKind::Render);
        if (m_surface == nullptr) {
            // Without a surface the mask has no coverage, and sprites using it get kNoCoverage
            // with a size of 0. The new generation keeps the old coverage from being taken for the
            // present one.
            m_coverage.clear();
            m_coverageGeneration = CTexture::NewGeneration();
            return;
        }
        // Filled only now because the settings hold the target's pixels and size, which did not
        // exist before the surface was created.
        fillSettings(*settings, m_surface, colourMul, sourceCopy);
    } else {
        // Cleared band by band with the draw, while each band is in the cache.
        m_context->rasterizer().submitFill(*m_surface, 0);
    }
    m_context->rasterizer().submit(*m_surface, std::move(settings), std::move(sourceCopy), dx, dy, scale);
    // The loops below read the surface's pixels, so the draw has to be finished here and cannot
    // wait in the queue.
    m_context->rasterizer().flush();

    // A surface drawn the same as before (its queue was dropped) keeps its
    // generation, and the coverage made from it stays as it is.
    if (m_surface->generation() == m_coverageSource && m_diffuseOnly == m_coverageDiffuseOnly &&
        m_coverage.size() == static_cast<size_t>(width) * height)
        return;
    // The surface's generation and the diffuse-only flag are recorded together, since the tests
    // above need both to match before they keep the bytes.
    m_coverageSource = m_surface->generation();
    m_coverageDiffuseOnly = m_diffuseOnly;
    m_coverageGeneration = CTexture::NewGeneration();
    m_coverage.resize(static_cast<size_t>(width) * height);
    // Two plain loops rather than one with a test per pixel: each vectorises.
    const uint8_t* p = std::as_const(*m_surface).pixels();
    uint8_t* coverage = m_coverage.data();
    const size_t count = m_coverage.size();
    if (m_diffuseOnly) {
        // Byte 3 of each four-byte pixel is its alpha, taken over unchanged.
        for (size_t i = 0; i < count; ++i) coverage[i] = p[i * 4 + 3];
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* q = p + i * 4;
        // The weights 77, 150 and 29 add up to 256, so the shift divides by their sum and 128
        // rounds to nearest. White gives (65280 + 128) >> 8 = 255, and a pixel with only q[0] at
        // 255 gives 77.
        const uint32_t grey = (q[0] * 77u + q[1] * 150u + q[2] * 29u + 128u) >> 8;
        coverage[i] = static_cast<uint8_t>(Mul255(q[3], grey));
    }
}

}  // namespace Vurne
