/*
 * Loads a font from a glyph table and numbered page images, then answers lookups from memory. load
 * reads the table first, learns from it how many pages to request, appends them in order and only
 * then enters the glyphs, because each entry takes its texture from the page list by index. Glyphs
 * and pages are kept in the CFont base, which counts their references.
 */
#include "Text/CBitmapFont.h"

#include <algorithm>

#include "App/CFile.h"
#include "Text/BitmapGlyphTable.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/MediaReport.h"

namespace Vaskel {
namespace {

std::string folderOf(const std::string& directory)
{
    if (directory.empty()) return "media/font/";
    return directory.back() == '/' ? directory : directory + "/";
}

// The whole table file, or false when it cannot be opened or reads short;
// either is named on standard error.
bool readTable(const std::string& path, std::vector<SBitmapGlyphRecord>& records)
{
    CFile file;
    if (file.open(path, 0, 0, 0) != 0) {
        Vurne::ReportUnreadableMedia("font", path, Vurne::kMediaNotFound);
        return false;
    }
    const uint32_t size = file.getSize();
    if (size == 0) return true;  // an empty table: no glyphs, page 0 only
    if (file.load() != size || !file.getLoadData()) {
        Vurne::ReportUnreadableMedia("font", path, Vurne::kMediaEmpty);
        return false;
    }
    records = ReadBitmapGlyphTable(file.getLoadData(), size);
    return true;
}

}  // namespace

CBitmapFont::CBitmapFont(int autoRelease, Vurne::IRenderDevice* device) : CFont(autoRelease), m_device(device)
{
    if (m_device) m_device->AddRef();
}

CBitmapFont::~CBitmapFont()
{
    // Pages go before the device that loaded them; the base destructor then finds empty lists.
    clear();
    if (m_device) m_device->Release();
}

void CBitmapFont::clear()
{
    releaseGlyphsAndPages();
}

int CBitmapFont::load(const std::string& name, const std::string& directory)
{
    clear();
    const std::string folder = folderOf(directory);
    std::vector<SBitmapGlyphRecord> records;
    if (!readTable(folder + name + ".bin", records)) return -1;

    // Starting at 0 makes page 0 required even for an empty table. Records naming pages 0 and 3
    // load four images, gaps included, so that a page number is also its index.
    int highestPage = 0;
    for (const SBitmapGlyphRecord& record : records) highestPage = std::max<int>(highestPage, record.page);
    for (int page = 0; page <= highestPage; ++page) {
        const std::string pageName = folder + name + std::to_string(page) + ".png";
        Vurne::ITexture* texture = m_device ? m_device->LoadTexture(pageName.c_str(), 0, nullptr) : nullptr;
        if (!texture) return -1;  // the pages loaded so far stay; no glyph is entered
        // The reference from LoadTexture passes to the page list, so it is not released here.
        appendPage(texture);
    }

    int maxWidth = 0, maxHeight = 0;
    for (const SBitmapGlyphRecord& record : records) {
        const uint32_t key = glyphKey(record.code, 0);
        if (findGlyph(key)) continue;  // the first record of a code wins
        SGlyphInfo info;
        info.texture = this->page(record.page);
        info.x = record.x;
        info.y = record.y;
        info.width = record.width;
        info.height = record.height;
        storeGlyph(key, info);
        // The two maxima are independent: glyphs of 10 x 20 and 16 x 12 give 16 x 20.
        maxWidth = std::max<int>(maxWidth, record.width);
        maxHeight = std::max<int>(maxHeight, record.height);
    }
    m_maxGlyphWidth = maxWidth;
    m_maxGlyphHeight = maxHeight;
    return 0;
}

SGlyphInfo CBitmapFont::getGlyph(uint16_t code, int variant)
{
    const SGlyphInfo* info = findGlyph(glyphKey(code, variant));
    return info ? *info : blankGlyph();
}

void CBitmapFont::getMaxGlyphSize(int& width, int& height)
{
    width = m_maxGlyphWidth;
    height = m_maxGlyphHeight;
}

}  // namespace Vaskel
