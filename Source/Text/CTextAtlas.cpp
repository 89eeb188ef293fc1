// CText: the glyph atlas. Every parse that makes glyphs packs the pictures
// of the text's distinct glyphs into one render texture, largest first, in
// cells 4 pixels larger than the picture; the texture only grows, in steps
// of 512 pixels. Its content is repainted from the font pages before the
// next draw, and again whenever the device reports it lost.
#include <algorithm>
#include <deque>

#include "App/CApp.h"
#include "Text/CText.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

struct SFreeRect {
    int x, y, w, h;
};

constexpr int kCellMargin = 4;  // cell = picture + 4; the picture sits 2 in
constexpr int kAtlasStep = 512;

int roundUpToStep(int size)
{
    return (size + kAtlasStep - 1) / kAtlasStep * kAtlasStep;
}

// The packing state of one build: the packed width and height so far and
// the free rectangles left behind, searched front to back.
class CAtlasPacker {
public:
    // Places a cw x ch cell; the picture's top-left corner.
    void place(int cw, int ch, int& pictureX, int& pictureY)
    {
        for (auto free = m_free.begin(); free != m_free.end(); ++free) {
            if (cw > free->w || ch > free->h) continue;
            const SFreeRect f = *free;
            m_free.erase(free);
            pictureX = f.x + 2;
            pictureY = f.y + 2;
            addFree({f.x + cw, f.y, f.w - cw, ch});
            addFree({f.x, f.y + ch, f.w, f.h - ch});
            return;
        }
        if (usedH < usedW) {
            // A new row below what is packed.
            pictureX = 2;
            pictureY = usedH + 2;
            usedW = std::max(usedW, cw);
            addFree({cw, usedH, usedW - cw, ch});
            usedH += ch;
        } else {
            // A new column beside it.
            pictureX = usedW + 2;
            pictureY = 2;
            usedH = std::max(usedH, ch);
            addFree({usedW, ch, cw, usedH - ch});
            usedW += cw;
        }
    }

    int usedW = 0;
    int usedH = 0;

private:
    void addFree(const SFreeRect& rect)
    {
        if (rect.w > 0 && rect.h > 0) m_free.push_back(rect);
    }

    std::deque<SFreeRect> m_free;
};

}  // namespace

int CText::buildAtlas()
{
    atlasMap.clear();
    bodyGlyphCount = rubyGlyphCount = 0;
    std::vector<STextGlyph*> order;
    order.reserve(glyphs.size());
    for (STextGlyph& glyph : glyphs) order.push_back(&glyph);
    // Stable, so that equal areas keep storage order and the packing does
    // not depend on the library's sort.
    std::stable_sort(order.begin(), order.end(), [](const STextGlyph* a, const STextGlyph* b) {
        return static_cast<int64_t>(a->width) * a->height > static_cast<int64_t>(b->width) * b->height;
    });

    CAtlasPacker packer;
    for (STextGlyph* glyph : order) {
        if (glyph->isRuby != 0)
            rubyGlyphCount += 1;
        else
            bodyGlyphCount += 1;
        const uint32_t key = glyphKey(*glyph);
        auto found = atlasMap.find(key);
        if (found == atlasMap.end()) {
            SAtlasEntry entry;
            entry.texture = glyph->texture;
            const int32_t source[4] = {glyph->srcX, glyph->srcY, glyph->width, glyph->height};
            std::copy(source, source + 4, entry.source);
            const int cw = std::max(glyph->width, 0) + kCellMargin;
            const int ch = std::max(glyph->height, 0) + kCellMargin;
            int x = 0;
            int y = 0;
            packer.place(cw, ch, x, y);
            const int32_t destination[4] = {x, y, glyph->width, glyph->height};
            std::copy(destination, destination + 4, entry.destination);
            found = atlasMap.emplace(key, entry).first;
        }
        const int32_t* d = found->second.destination;
        glyph->atlasX = d[0];
        glyph->atlasY = d[1];
        glyph->atlasWidth = d[2];
        glyph->atlasHeight = d[3];
    }

    const int atlasW = roundUpToStep(packer.usedW);
    const int atlasH = roundUpToStep(packer.usedH);
    const int32_t* size = atlas ? atlas->GetSize() : nullptr;
    const bool tooSmall = !atlas || size[0] < atlasW || size[1] < atlasH;
    CApp* app = CApp::instance;
    if (tooSmall && atlasW > 0 && atlasH > 0 && app && app->renderDevice) {
        Vurne::SafeRelease(atlas);
        atlas = app->renderDevice->CreateRenderTexture(atlasW, atlasH, 2, 0, 0, 0);
        if (bodySprite) bodySprite->SetTexture(atlas);
        if (rubySprite) rubySprite->SetTexture(atlas);
    }
    setInstanceCapacity();
    finishLayout();
    atlasDirty = 1;
    return 0;
}

int CText::redraw()
{
    if (!atlas) return 0;
    if (atlasDirty == 0) {
        const uint32_t ask = 1;
        if (atlas->PollState(&ask) == 0) return 0;
    }
    CApp* app = CApp::instance;
    Vurne::IRenderDevice* device = app ? app->renderDevice : nullptr;
    if (!device) return 0;
    const uint32_t transparentWhite = 0x00FFFFFFu;
    device->ClearTexture(atlas, &transparentWhite);
    for (const auto& [key, entry] : atlasMap)
        device->CopyTextureRect(entry.texture.get(), entry.source, atlas, entry.destination);
    atlasDirty = 0;
    return 0;
}

}  // namespace Vaskel
