/*
 * Implements the render device on the CPU: it makes textures and drawing objects and moves pixels
 * between textures, the present callback and PNG files. Clears, text and some copies are only
 * queued on the context's rasterizer, so the copy, save and present paths flush pending draws
 * before they touch pixels themselves. Draws go to the bound render texture until it is unbound,
 * and Present hands over the back buffer. Two name tables share textures: the context's, which
 * LoadTexture searches, and the device's own for pass textures. Calls belonging to 3D passes are
 * recorded while a pass-call log is set.
 */
#include "Render/CCpuRenderDevice.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "Platform/CFileReplacement.h"
#include "Render/CCamera.h"
#include "Render/CConstantBufferSet.h"
#include "Render/CCustomEffect.h"
#include "Render/CDepthBuffer.h"
#include "Render/CDeviceState.h"
#include "Render/CDisplacementObject.h"
#include "Render/CLineObject.h"
#include "Render/CMeshBuffer.h"
#include "Render/CParticleBatch.h"
#include "Render/CPointLight.h"
#include "Render/CShadeMaskObject.h"
#include "Render/CSprite3DObject.h"
#include "Render/CSpriteObject.h"
#include "Render/ImageTextureLoading.h"
#include "Render/MathTypes.h"
#include "Render/PixelMath.h"
#include "Render/SpanPipeline.h"
#include "Util/CoreLog.h"
#include "Vurne/CFile.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/ImageCodec.h"
#include "Vurne/MediaReport.h"

namespace Vurne {

namespace {

// Builds one log record. Values that a caller leaves out are recorded as 0, and the objects are
// plain addresses on which no reference is taken.
SPassCall passCall(EPassCall kind, std::vector<const void*> objects = {}, std::array<int, 4> values = {})
{
    SPassCall call;
    call.call = kind;
    call.objects = std::move(objects);
    for (size_t i = 0; i < values.size(); ++i) call.values[i] = values[i];
    return call;
}

// At this limit a texture takes 16384 x 16384 x 4 = 2^30 bytes, which still fits a signed 32-bit
// int.
constexpr int kMaxTextureSide = 16384;
constexpr const char* kSurfacePrefix = "suf://";

bool ValidRenderSize(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxTextureSide && height <= kMaxTextureSide;
}

// Packs red into the lowest byte and alpha into the highest: the bytes 255, 0, 0, 255 become
// 0xFF0000FF. On a little-endian machine the word therefore lies in memory in R, G, B, A order.
uint32_t WordOf(const ColorF& colour)
{
    auto byte = [](float v) { return static_cast<uint32_t>(ToByteUnit(v)); };
    return byte(colour.r) | (byte(colour.g) << 8) | (byte(colour.b) << 16) | (byte(colour.a) << 24);
}

// Copies the overlap of two rectangles of equal size w x h, the rows shared
// out among the render threads (distinct textures: rows never overlap).
void CopyRows(CRasterizer& rasterizer, const CTexture& source, int sx, int sy, CTexture& destination, int dx,
              int dy, int w, int h)
{
    // Empty overlaps stop here, before any offset is used; ClipRect can return an origin outside
    // the texture together with a zero size.
    if (w <= 0 || h <= 0) return;
    const uint8_t* sourcePixels = source.pixels();
    uint8_t* destinationPixels = destination.pixels();
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    auto copy = [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            const uint8_t* from = sourcePixels + (static_cast<size_t>(sy + row) * source.width() + sx) * 4;
            uint8_t* to = destinationPixels + (static_cast<size_t>(dy + row) * destination.width() + dx) * 4;
            std::memmove(to, from, rowBytes);
        }
    };
    if (&source == &destination) {
        copy(0, h);  // one texture: rows may overlap, so one pass in order
        return;
    }
    rasterizer.runRows(h, rowBytes, copy);
}

// Clips x, y, w, h to a texture of width x height.
void ClipRect(const int32_t* rect, int width, int height, int& x, int& y, int& w, int& h)
{
    // No rectangle means the whole texture.
    if (rect == nullptr) {
        x = 0;
        y = 0;
        w = width;
        h = height;
        return;
    }
    // The rectangle is x, y, width, height. The edges are added in 64 bits so that a huge width
    // cannot overflow. On a 100 pixel wide texture, x = -10 with width 50 gives x = 0 and w = 40;
    // x = 120 keeps x = 120 but gets w = 0.
    int64_t x0 = std::max<int64_t>(rect[0], 0), y0 = std::max<int64_t>(rect[1], 0);
    int64_t x1 = std::min<int64_t>(static_cast<int64_t>(rect[0]) + rect[2], width);
    int64_t y1 = std::min<int64_t>(static_cast<int64_t>(rect[1]) + rect[3], height);
    x = static_cast<int>(x0);
    y = static_cast<int>(y0);
    w = static_cast<int>(std::max<int64_t>(x1 - x0, 0));
    h = static_cast<int>(std::max<int64_t>(y1 - y0, 0));
}

}  // namespace

// Negative sizes are clamped to 0 here, while CreateCpuRenderDevice refuses them, and zero,
// outright. The file system may be null; otherwise the device holds a reference to it until it is
// destroyed.
CCpuRenderDevice::CCpuRenderDevice(int width, int height, IFileSystem* fileSystem, PresentCallback onPresent)
    : m_context(std::make_shared<CRenderContext>(std::max(width, 0), std::max(height, 0), 0)),
      m_fileSystem(fileSystem),
      m_onPresent(std::move(onPresent)),
      m_passTextures(std::make_shared<CTextureNames>())
{
    if (m_fileSystem) m_fileSystem->AddRef();
    // One opaque white pixel.
    m_defaultTexture = new CTexture(1, 1, CTexture::EKind::Image);
    m_defaultTexture->fill(0xFFFFFFFFu);
    // 4 x 4 ordered (Bayer) thresholds, spread over 0..255 at their centres.
    static const uint8_t kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    m_ditherTexture = new CTexture(4, 4, CTexture::EKind::Image);
    for (int i = 0; i < 16; ++i) {
        uint8_t* p = m_ditherTexture->pixels() + i * 4;
        // The lowest threshold, 0, becomes 8 and the highest, 15, becomes 15 * 16 + 8 = 248, so
        // neither 0 nor 255 occurs.
        p[0] = p[1] = p[2] = static_cast<uint8_t>(kBayer[i] * 16 + 8);
        p[3] = 255;
    }
}

CCpuRenderDevice::~CCpuRenderDevice()
{
    // Gives up only the device's own references; a caller that obtained one of these textures
    // through a getter holds another.
    SafeRelease(m_defaultTexture);
    SafeRelease(m_ditherTexture);
    SafeRelease(m_fileSystem);
}

int CCpuRenderDevice::BeginScene()
{
    // Unbinds a render texture left bound by the previous frame.
    m_context->bind(nullptr);
    return 0;
}

// Clears run with the draws queued after them, band by band, while each
// band is in the cache (the target is written once instead of twice). A
// texture that still holds the colour needs none.
void CCpuRenderDevice::QueueFill(CTexture& texture, uint32_t colour)
{
    if (texture.isClearedTo(colour)) return;
    m_context->rasterizer().submitFill(texture, colour);
    // Records the colour at once although the pixels are filled later, so the isClearedTo test
    // above can take the queued fill into account.
    texture.markFillQueued(colour);
}

int CCpuRenderDevice::Clear(int flags, const uint32_t* colour)
{
    // Only bit 0 of the flags has an effect; a call without it still counts as a success. A null
    // colour clears to 0, transparent black.
    if ((flags & 1) == 0) return 0;
    QueueFill(*m_context->target(), colour ? *colour : 0u);
    return 0;
}

int CCpuRenderDevice::Present()
{
    // Queued draws must reach the back buffer before the callback reads it.
    FlushAllPendingDraws();
    if (m_onPresent) {
        CTexture* back = m_context->backBuffer();
        SFrameView frame;
        // The frame points straight at the back buffer without a copy, so a callback that needs
        // the pixels after later drawing has to copy them. The pitch is in bytes: a width of 1920
        // gives 7680.
        frame.rgba = std::as_const(*back).pixels();
        frame.width = back->width();
        frame.height = back->height();
        frame.pitch = back->width() * 4;
        m_onPresent(frame);
    }
    return 0;
}

int CCpuRenderDevice::DeviceReset()
{
    m_context->bind(nullptr);
    return 0;
}

// The text is drawn literally with the device's built-in face; the font
// name is not looked up (the device has no font files of its own).
int CCpuRenderDevice::DrawText(const int pos[2], const uint8_t rgba[4], const char*, const char* text)
{
    if (pos == nullptr || rgba == nullptr || text == nullptr) return -1;
    // Queued like the other draws, for the target bound at this moment.
    m_context->rasterizer().submitText(*m_context->target(), pos[0], pos[1], rgba, text);
    return 0;
}

// Reads a whole file through the file system if there is one, otherwise from a plain path. An
// empty file counts as a failure, and on failure the caller's vector is left unchanged.
bool CCpuRenderDevice::readFile(const char* name, std::vector<uint8_t>& bytes)
{
    if (m_fileSystem) {
        IFile* file = m_fileSystem->Open(name, 0, 0, 0);
        if (file == nullptr) return false;
        const uint32_t size = file->Load();
        const uint8_t* data = file->GetLoadData();
        const bool ok = size > 0 && data != nullptr;
        // Copied before the release below, because the data belongs to the file object.
        if (ok) bytes.assign(data, data + size);
        file->Release();
        return ok;
    }
    // A plain file as the file system reads one: a FIFO there is refused.
    CFile file;
    const uint32_t size = file.Open(name, 0) == 0 ? file.Load() : 0;
    const uint8_t* data = file.GetLoadData();
    if (size == 0 || data == nullptr) return false;
    bytes.assign(data, data + size);
    return true;
}

ITexture* CCpuRenderDevice::LoadTexture(const char* name, int, const int32_t rect[4])
{
    if (name == nullptr || name[0] == 0) return nullptr;
    // Names with this prefix refer to textures in memory, not to files. The lookup uses the full
    // name, prefix included, so CreateNamedRenderTexture must have been given the same string. An
    // unknown surface gives null without setting m_lastError.
    if (std::strncmp(name, kSurfacePrefix, std::strlen(kSurfacePrefix)) == 0) {
        CTexture* surface = m_context->names()->find(name);
        if (surface) surface->AddRef();
        return surface;
    }
    std::string reason;
    CTexture* texture = LoadImageTexture(m_fileSystem, name, rect, reason);
    if (!texture) {
        m_lastError = DescribeUnreadableMedia("picture", name, reason);
        ReportUnreadableMedia("picture", name, reason);
    }
    return texture;
}

ITexture* CCpuRenderDevice::GetDitherTexture()
{
    // The caller receives its own reference and must release it, unlike with GetBackBuffer and
    // GetRenderTarget, which add none.
    m_ditherTexture->AddRef();
    return m_ditherTexture;
}

ITexture* CCpuRenderDevice::GetDefaultTexture()
{
    m_defaultTexture->AddRef();
    return m_defaultTexture;
}

ITexture* CCpuRenderDevice::CreateDynamicTexture(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxTextureSide || height > kMaxTextureSide) return nullptr;
    // If either side is 0, both become 0: a request for 0 x 256 makes a 0 x 0 texture, not null.
    if (width == 0 || height == 0) return CTexture::Create(0, 0, CTexture::EKind::Dynamic);
    return CTexture::Create(width, height, CTexture::EKind::Dynamic);
}

CTexture* CCpuRenderDevice::makeRenderTexture(int width, int height)
{
    if (!ValidRenderSize(width, height)) return nullptr;
    return CTexture::Create(width, height, CTexture::EKind::Render);
}

ITexture* CCpuRenderDevice::CreateRenderTexture(int width, int height, int format, int, int, int)
{
    ITexture* texture = makeRenderTexture(width, height);
    // Logged even when the size was refused; the recorded object is then null.
    if (m_passCallLog)
        logPassCall(passCall(EPassCall::CreateRenderTexture, {texture}, {width, height, format}));
    return texture;
}

ITexture* CCpuRenderDevice::CreateNamedRenderTexture(const char* name, int width, int height, int, int, int,
                                                     int)
{
    CTexture* texture = makeRenderTexture(width, height);
    // Publishing in the context's table is what lets LoadTexture find the texture by name. Without
    // a name the texture is still returned, only unpublished.
    if (texture && name && name[0]) {
        texture->setName(name);
        texture->publishName(m_context->names(), name);
    }
    return texture;
}

ITexture* CCpuRenderDevice::CreatePassRenderTexture(int index, int width, int height, int format, int, int,
                                                    int)
{
    char key[64];
    // The same index, size and format yield the same texture again; for example 2, 640, 360, 1
    // becomes "2:640:360:1". The remaining arguments are not part of the key. Four ints of at most
    // 11 characters, three colons and the terminator need 48 bytes, so 64 suffice.
    std::snprintf(key, sizeof(key), "%d:%d:%d:%d", index, width, height, format);
    CTexture* texture = m_passTextures->find(key);
    if (texture) {
        // The table lookup adds no reference, so the caller's is added here; a newly made texture
        // already comes with one.
        texture->AddRef();
    } else {
        texture = makeRenderTexture(width, height);
        if (texture) texture->publishName(m_passTextures, key);
    }
    if (m_passCallLog) {
        SPassCall call =
            passCall(EPassCall::CreatePassRenderTexture, {texture}, {index, width, height, format});
        logPassCall(std::move(call));
    }
    return texture;
}

ITexture* CCpuRenderDevice::GetRenderTarget(int)
{
    return m_context->boundTexture();
}

int CCpuRenderDevice::SetRenderTarget(ITexture* target)
{
    if (target == nullptr) {
        m_context->bind(nullptr);
        return 0;
    }
    CTexture* texture = CTexture::From(target);
    // Refused targets leave the earlier binding in force, so later draws still go there.
    if (texture == nullptr || !texture->isRenderTexture()) return -1;
    m_context->bind(texture);
    return 0;
}

int CCpuRenderDevice::ClearTexture(ITexture* texture, const uint32_t* colour)
{
    CTexture* own = CTexture::From(texture);
    // A null colour is an error here, whereas Clear takes it as 0.
    if (own == nullptr || colour == nullptr) return -1;
    QueueFill(*own, *colour);
    return 0;
}

int CCpuRenderDevice::CopyTexture(ITexture* source, ITexture* destination, int mode)
{
    // Queued draws may still have to write the source or the destination, so they are run before
    // any pixel is copied.
    FlushAllPendingDraws();
    CTexture* from = CTexture::From(source);
    CTexture* to = CTexture::From(destination);
    if (from == nullptr || to == nullptr) return -1;
    if (from == to) return 0;
    // Only mode 2 scales, and only when the sizes differ. Other modes copy the overlap from the
    // top-left corner and leave the rest of a larger destination untouched.
    if (mode != 2 || (from->width() == to->width() && from->height() == to->height())) {
        CopyRows(m_context->rasterizer(), *from, 0, 0, *to, 0, 0, std::min(from->width(), to->width()),
                 std::min(from->height(), to->height()));
        return 0;
    }
    // Scaled: destination pixel centres mapped onto the source, bilinear
    // with clamped edges, coordinates in exact 16.16 arithmetic.
    if (from->width() <= 0 || from->height() <= 0) return 0;
    STextureView view{std::as_const(*from).pixels(), from->width(), from->height()};
    for (int y = 0; y < to->height(); ++y) {
        // Computes (y + 0.5) * source height / destination height in 16.16. From 2 rows to 4, y =
        // 0 gives 131072 / 8 = 16384, or 0.25, and y = 1 gives 0.75. The product needs 64 bits;
        // the result stays within 32 because a side is at most 16384.
        const int32_t t = static_cast<int32_t>(((2 * static_cast<int64_t>(y) + 1) * from->height() << 16) /
                                               (2 * static_cast<int64_t>(to->height())));
        uint8_t* row = to->pixels() + static_cast<size_t>(y) * to->width() * 4;
        for (int x = 0; x < to->width(); ++x) {
            const int32_t s = static_cast<int32_t>(((2 * static_cast<int64_t>(x) + 1) * from->width() << 16) /
                                                   (2 * static_cast<int64_t>(to->width())));
            uint16_t texel[4];
            SampleTexel(view, false, true, s, t, texel);
            for (int c = 0; c < 4; ++c) row[x * 4 + c] = static_cast<uint8_t>(texel[c]);
        }
    }
    return 0;
}

int CCpuRenderDevice::CopyTextureRect(ITexture* source, const int32_t sourceRect[4], ITexture* destination,
                                      const int32_t destinationRect[4])
{
    FlushAllPendingDraws();
    CTexture* from = CTexture::From(source);
    CTexture* to = CTexture::From(destination);
    // A null source means there is nothing to copy and succeeds, even with an unusable
    // destination; a source that CTexture::From does not accept fails below.
    if (source == nullptr) return 0;
    if (from == nullptr || to == nullptr) return -1;
    int sx, sy, sw, sh, dx, dy, dw, dh;
    ClipRect(sourceRect, from->width(), from->height(), sx, sy, sw, sh);
    ClipRect(destinationRect, to->width(), to->height(), dx, dy, dw, dh);
    // Nothing is scaled: the smaller of the two clipped widths and heights is copied.
    CopyRows(m_context->rasterizer(), *from, sx, sy, *to, dx, dy, std::min(sw, dw), std::min(sh, dh));
    return 0;
}

int CCpuRenderDevice::CopyRenderTarget(ITexture* source, ITexture* destination, int)
{
    if (m_passCallLog) logPassCall(passCall(EPassCall::CopyRenderTarget, {source, destination}));
    // A null source stands for the current target, which may be a bound render texture.
    CTexture* from = source ? CTexture::From(source) : m_context->target();
    CTexture* to = CTexture::From(destination);
    if (from == nullptr || to == nullptr) {
        // Each way out of this method flushes, except when the copy itself was queued.
        FlushAllPendingDraws();
        return -1;
    }
    if (from == to) {
        FlushAllPendingDraws();
        return 0;
    }
    // Made band by band with the draws queued for the source, when there are.
    if (m_context->rasterizer().submitCopy(*from, *to)) return 0;
    // The copy could not be queued, so it is done directly, and the queued draws have to land
    // first.
    FlushAllPendingDraws();
    CopyRows(m_context->rasterizer(), *from, 0, 0, *to, 0, 0, std::min(from->width(), to->width()),
             std::min(from->height(), to->height()));
    return 0;
}

int CCpuRenderDevice::SaveTexture(const char* path, ITexture* texture, int)
{
    FlushAllPendingDraws();
    CTexture* own = CTexture::From(texture);
    if (path == nullptr || own == nullptr || own->width() <= 0 || own->height() <= 0) return -1;
    std::vector<uint8_t> png;
    // Encoding comes before the file is opened, so a picture that cannot be encoded leaves an
    // existing file alone.
    if (!EncodePng(std::as_const(*own).pixels(), own->width(), own->height(), own->GetPitch(), png))
        return -1;
    if (m_fileSystem) {
        IFile* file = m_fileSystem->Open(path, 0, 1, 0);
        if (file == nullptr) return -1;
        // Success needs both the full byte count and a clean Close. Close is called separately
        // from Release because only its result tells whether the image reached its path.
        const uint32_t written = file->Write(png.data(), static_cast<uint32_t>(png.size()));
        // Closing puts the image in the path's place, or names why not.
        const int closed = file->Close();
        file->Release();
        return written == png.size() && closed >= 0 ? 0 : -1;
    }
    SFrameView frame{std::as_const(*own).pixels(), own->width(), own->height(), own->GetPitch()};
    const std::string failure = WritePngFile(path, frame);
    return failure.empty() ? 0 : ReportFailure("cannot save " + std::string(path) + ": " + failure);
}

ISpriteObject* CCpuRenderDevice::CreateSpriteObject(ITexture* texture, int kind, int, int)
{
    return new CSpriteObject(m_context, CSpriteObject::ERole::Sprite, texture, kind);
}

IDrawObject* CCpuRenderDevice::CreateColorObject(int)
{
    // Sprites, colour fills and masks are one class in different roles; a colour object has no
    // texture.
    return new CSpriteObject(m_context, CSpriteObject::ERole::Colour, nullptr, 1);
}

IMaskObject* CCpuRenderDevice::CreateMaskObject(ITexture* texture, int kind)
{
    return new CSpriteObject(m_context, CSpriteObject::ERole::Mask, texture, kind);
}

IDisplacementObject* CCpuRenderDevice::CreateDisplacementObject(const Vector2D* size)
{
    // Written as !(x >= 1) so that NaN is refused too. The size is then truncated: 300.7 becomes
    // 300.
    if (size == nullptr || !(size->x >= 1.0f) || !(size->y >= 1.0f) || size->x > kMaxTextureSide ||
        size->y > kMaxTextureSide)
        return nullptr;
    // Running out of memory for the object gives null, like a refused size, instead of an
    // exception in the caller.
    try {
        return new CDisplacementObject(static_cast<int>(size->x), static_cast<int>(size->y));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

IShadeMaskObject* CCpuRenderDevice::CreateShadeMaskObject()
{
    // The mask takes the screen's size, so a device without a screen area cannot make one.
    if (m_context->screenWidth() <= 0 || m_context->screenHeight() <= 0) return nullptr;
    try {
        return new CShadeMaskObject(m_context->screenWidth(), m_context->screenHeight());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ICamera* CCpuRenderDevice::CreateCamera()
{
    return new CCamera;
}

ILineObject* CCpuRenderDevice::CreateLineObject(int vertexCapacity)
{
    if (vertexCapacity < 0) return nullptr;
    return new CLineObject(m_context, vertexCapacity);
}

IParticleBatch* CCpuRenderDevice::CreateParticleBatch(int capacityInQuads, ITexture* texture)
{
    if (capacityInQuads < 0) return nullptr;
    return new CParticleBatch(m_context, capacityInQuads, texture);
}

ISprite3DObject* CCpuRenderDevice::CreateSprite3DObject(int, ITexture* texture)
{
    return new CSprite3DObject(texture);
}

IDeviceState* CCpuRenderDevice::CreateDeviceState()
{
    return new CDeviceState;
}

IConstantBufferSet* CCpuRenderDevice::CreateConstantBufferSet()
{
    return new CConstantBufferSet;
}

IMeshBuffer* CCpuRenderDevice::CreateMeshBuffer()
{
    return new CMeshBuffer;
}

IInterface* CCpuRenderDevice::CreatePointLight()
{
    return new CPointLight;
}

ICustomEffect* CCpuRenderDevice::LoadEffect(const char* path)
{
    // Only the file's existence is checked: the effect records, it runs nothing.
    std::vector<uint8_t> bytes;
    ICustomEffect* effect = nullptr;
    // An empty file gives null as well, since readFile reports it as a failure.
    if (path != nullptr && path[0] != 0 && readFile(path, bytes)) effect = new CCustomEffect;
    if (m_passCallLog) {
        // Failed loads are logged too, with a null object and the requested path.
        SPassCall call = passCall(EPassCall::LoadEffect, {effect});
        call.path = path ? path : "";
        logPassCall(std::move(call));
    }
    return effect;
}

IDepthBuffer* CCpuRenderDevice::CreateDepthBuffer(int width, int height)
{
    IDepthBuffer* buffer = ValidRenderSize(width, height) ? new CDepthBuffer(width, height) : nullptr;
    if (m_passCallLog) logPassCall(passCall(EPassCall::CreateDepthBuffer, {buffer}, {width, height}));
    return buffer;
}

ITexture* CCpuRenderDevice::GetBackBuffer()
{
    return m_context->backBuffer();
}

// The 3D passes' bindings have no effect on the 2D renderer: they are only
// logged.
void CCpuRenderDevice::SetRenderTargets(ITexture* const* targets, int count)
{
    if (!m_passCallLog) return;
    SPassCall call = passCall(EPassCall::SetRenderTargets);
    if (targets != nullptr)
        for (int i = 0; i < count; ++i) call.objects.push_back(targets[i]);
    // The count is stored as passed, so with a null array it can be above 0 while no objects are
    // recorded.
    call.values[0] = count;
    logPassCall(std::move(call));
}

void CCpuRenderDevice::SetDepthBuffer(IDepthBuffer* depth)
{
    if (m_passCallLog) logPassCall(passCall(EPassCall::SetDepthBuffer, {depth}));
}

void CCpuRenderDevice::ClearDepth(IDepthBuffer* depth)
{
    if (m_passCallLog) logPassCall(passCall(EPassCall::ClearDepth, {depth}));
}

void CCpuRenderDevice::ClearRenderTarget(ITexture* target, const ColorF& colour)
{
    if (m_passCallLog) {
        SPassCall call = passCall(EPassCall::ClearRenderTarget, {target});
        call.colour = colour;
        logPassCall(std::move(call));
    }
    // Unlike the bindings around it, this call also changes pixels, whether or not logging is on.
    // It fills the texture directly and does not go through QueueFill.
    if (CTexture* own = CTexture::From(target)) own->fill(WordOf(colour));
}

void CCpuRenderDevice::ResetState()
{
    if (m_passCallLog) logPassCall(passCall(EPassCall::ResetState));
}

void CCpuRenderDevice::logPassCall(SPassCall&& call)
{
    // A null log pointer means logging is off. Callers test it first as well, which saves building
    // a record that would be dropped here.
    if (m_passCallLog) m_passCallLog->push_back(std::move(call));
}

void CCpuRenderDevice::SetThreadCount(int threads)
{
    m_context->setThreadCount(threads);
}

void CCpuRenderDevice::SimulateContentLoss(ITexture* texture)
{
    if (CTexture* own = CTexture::From(texture)) own->markContentLost();
}

IRenderDevice* CreateCpuRenderDevice(int width, int height, IFileSystem* fileSystem,
                                     PresentCallback onPresent)
{
    // A failed size check returns null before anything is allocated or the file system is
    // referenced.
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) return nullptr;
    return new CCpuRenderDevice(width, height, fileSystem, std::move(onPresent));
}

// Returns an empty string on success and otherwise the reason, which SaveTexture puts into its
// message. The picture is encoded completely in memory first, so an encoding failure never touches
// the file at the path.
std::string WritePngFile(const char* path, const SFrameView& frame)
{
    if (path == nullptr) return "no path was given";
    std::vector<uint8_t> png;
    if (!EncodePng(frame.rgba, frame.width, frame.height, frame.pitch, png))
        return "the frame cannot be encoded as PNG";
    return Platform::replaceFileContents(path, png.data(), png.size());
}

}  // namespace Vurne
