/*
 * Draws glyphs of system font faces into page textures on demand. The first getGlyph for a code
 * allots a cell, stores the entry and queues the picture; flush later locks the pages and draws
 * the queue, so a glyph's place is known before its pixels exist. Cells are numbered by the count
 * of stored glyphs, so entries, pages and queue belong together and clearCache empties all three.
 */
#include "Text/CSystemFont.h"

#include <cstring>

#include "Vurne/IFontFace.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {
namespace {

constexpr int kPageWidth = 1024;
constexpr int kCellMargin = 16;  // 8 pixels on each side of a picture
constexpr int kPictureInset = 8;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

}  // namespace

CSystemFont::CSystemFont(int autoRelease, Vurne::IFontLoader* loader, Vurne::IRenderDevice* device)
    : CFont(autoRelease), m_loader(loader), m_device(device)
{
    if (m_loader) m_loader->AddRef();
    if (m_device) m_device->AddRef();
}

CSystemFont::~CSystemFont()
{
    // Queued records go back to their faces, so this must come before the faces are released.
    clearCache();
    releaseFaces();
    if (m_device) m_device->Release();
    if (m_loader) m_loader->Release();
}

void CSystemFont::releaseFaces()
{
    Vurne::SafeRelease(m_face);
    Vurne::SafeRelease(m_italicFace);
}

int CSystemFont::create(const SSystemFontSettings& settings)
{
    // Runs while the old faces still exist, for the records queued on them. It also drops pages
    // laid out for the old cell size.
    clear();
    releaseFaces();
    m_settings = settings;
    const int bias = static_cast<int>(settings.alphaBias);
    if (m_loader) {
        const char* name = settings.face.c_str();
        m_face = m_loader->CreateFont(name, settings.charset, settings.size, settings.weight,
                                      settings.vertical, 0, bias);
        m_italicFace = m_loader->CreateFont(name, settings.charset, settings.size, settings.weight,
                                            settings.vertical, 1, bias);
    }
    m_maxGlyphWidth = m_maxGlyphHeight = 0;
    // The upright face alone sets the cell size, which fixes page height and cell pitch until the
    // next create.
    if (m_face) m_face->GetCellSize(m_maxGlyphWidth, m_maxGlyphHeight);
    m_noAntialiasing = settings.noAntialiasing;
    return m_face || m_italicFace ? 0 : -1;
}

void CSystemFont::clear()
{
    clearCache();
}

void CSystemFont::clearCache()
{
    releaseGlyphsAndPages();
    // Requests hold their page pointer without a reference, so they may not outlive the pages
    // dropped above.
    for (SGlyphRequest& request : m_pending)
        if (Vurne::IFontFace* face = faceOf(request.variant)) face->ReleaseGlyph(request.record);
    m_pending.clear();
}

SGlyphInfo CSystemFont::getGlyph(uint16_t code, int variant)
{
    // Finds glyphs still waiting for flush too, so none is queued twice.
    if (const SGlyphInfo* info = findGlyph(glyphKey(code, variant))) return *info;
    return requestGlyph(code, variant);
}

void CSystemFont::getMaxGlyphSize(int& width, int& height)
{
    width = m_maxGlyphWidth;
    height = m_maxGlyphHeight;
}

// A zero-filled page one cell row high, or null.
Vurne::ITexture* CSystemFont::makePage()
{
    Vurne::ITexture* page =
        m_device ? m_device->CreateDynamicTexture(kPageWidth, m_maxGlyphHeight + kCellMargin) : nullptr;
    if (!page) return nullptr;
    if (page->Lock(6, 0) >= 0) {
        // The pitch includes any padding at the row ends, so pitch times rows covers the whole
        // page.
        if (uint8_t* pixels = page->GetData())
            std::memset(pixels, 0, static_cast<size_t>(page->GetPitch()) * (m_maxGlyphHeight + kCellMargin));
        page->Unlock();
    }
    return page;
}

// Allots the next cell to the glyph and queues its picture. Without a face,
// with a cell too wide for a page, or without a page, the glyph is blank
// and takes no cell.
SGlyphInfo CSystemFont::requestGlyph(uint16_t code, int variant)
{
    Vurne::IFontFace* face = faceOf(variant);
    const int cellPitch = m_maxGlyphWidth + kCellMargin;
    // The width test also keeps cellsPerPage at 1 or more for the divisions below.
    if (!face || cellPitch > kPageWidth) return blankGlyph();
    // With a largest width of 24 the pitch is 40 and a page holds 1024 / 40 = 25 cells; glyph
    // number 27 lands on page 1, column 2, at x = 2 * 40 + 8 = 88.
    const int cellsPerPage = kPageWidth / cellPitch;
    const int number = glyphCount();
    const int pageIndex = number / cellsPerPage;
    const int column = number % cellsPerPage;
    // The number grows by one per stored glyph, so one new page is enough.
    if (pageCount() < pageIndex + 1) {
        Vurne::ITexture* page = makePage();
        if (!page) return blankGlyph();
        appendPage(page);
    }

    SGlyphRequest request;
    face->RenderGlyph(request.record, code, m_noAntialiasing);
    SGlyphInfo info;
    info.texture = this->page(pageIndex);
    info.x = column * cellPitch + kPictureInset;
    info.y = kPictureInset;
    info.width = request.record.width;
    info.height = request.record.height;
    info.leftSpace = request.record.leftSpace;
    info.rightSpace = request.record.rightSpace;
    storeGlyph(glyphKey(code, variant), info);
    request.info = info;
    request.variant = variant;
    m_pending.push_back(request);
    return info;
}

void CSystemFont::flush()
{
    // A page that cannot be locked stops the drawing; every record still
    // goes back to its face below.
    Vurne::ITexture* locked = nullptr;
    uint8_t* pixels = nullptr;
    for (SGlyphRequest& request : m_pending) {
        // Neighbouring requests on one page share a single lock.
        if (request.info.texture != locked) {
            if (locked) locked->Unlock();
            locked = request.info.texture;
            if (!locked || locked->Lock(6, 0) < 0) {
                // Cleared so that the Unlock after the loop is not called on a page that was never
                // locked.
                locked = nullptr;
                break;
            }
            pixels = locked->GetData();
            if (!pixels) break;
        }
        // A request is queued only when its face exists, and create empties the queue before
        // replacing the faces.
        faceOf(request.variant)
            ->DrawGlyph(request.record, pixels, request.info.x, request.info.y, locked->GetPitch(),
                        locked->GetSize()[1], kOpaqueWhite);
    }
    if (locked) locked->Unlock();
    for (SGlyphRequest& request : m_pending)
        if (Vurne::IFontFace* face = faceOf(request.variant)) face->ReleaseGlyph(request.record);
    m_pending.clear();
}

}  // namespace Vaskel
