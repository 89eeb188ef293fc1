// The font pool: replacing fonts by name and dropping unused auto-release fonts.
#include <gtest/gtest.h>

#include "FontFakes.h"
#include "Text/CFont.h"
#include "Text/CFontPool.h"
#include "Text/CSystemFont.h"

using Vaskel::CFont;
using Vaskel::CFontPool;

namespace {

// A pool over a loader that has only an upright face. All the fonts in the pool share that face,
// so its draws and releases add up over all of them.
class FontPoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        device = new FontFakes::CFakeDevice();
        loader = new FontFakes::CFakeLoader();
        face = new FontFakes::CRecordingFace(20, 20);
        loader->upright = face;
        pool = new CFontPool(device, loader);
    }
    void TearDown() override
    {
        // The pool goes first, because its fonts work with the face and the device released below.
        pool->release();
        face->Release();
        loader->Release();
        device->Release();
    }
    void loadSystem(const std::string& name, int autoRelease)
    {
        ASSERT_EQ(pool->loadSystemFont(Vaskel::SSystemFontSettings{}, autoRelease, name), 0);
    }

    FontFakes::CFakeDevice* device = nullptr;
    FontFakes::CFakeLoader* loader = nullptr;
    FontFakes::CRecordingFace* face = nullptr;
    CFontPool* pool = nullptr;
};

TEST_F(FontPoolTest, LoadingANameAgainClearsAndReleasesTheFirstFont)
{
    loadSystem("message", 0);
    CFont* first = pool->findFont("message");
    // Without this reference the first font could be gone after the second load, and the checks
    // below need it alive.
    first->addRef();  // a text still holds it
    // Asking for a glyph queues its record. No flush follows, so replacing the font has to hand
    // the record back.
    const Vaskel::SGlyphInfo glyph = first->getGlyph('a', 0);
    glyph.texture->AddRef();
    loadSystem("message", 0);
    EXPECT_NE(pool->findFont("message"), first);
    EXPECT_EQ(first->getRefCount(), 1) << "only the holder's reference is left";
    EXPECT_EQ(first->pageCount(), 0) << "cleared before release";
    EXPECT_EQ(face->releases.size(), 1u) << "its queued record went back";
    // The two references are the one in the device's made list and the one added above; the font's
    // own is gone.
    EXPECT_EQ(glyph.texture->GetRefCount(), 2) << "the page lives for its holder";
    glyph.texture->Release();
    first->release();

    EXPECT_EQ(pool->loadFont("message", "nowhere/", 0), -1);
    EXPECT_NE(pool->findFont("message"), nullptr) << "a failed bitmap font still holds the name";
}

TEST_F(FontPoolTest, ReleaseUnusedFontsDropsOnlyUnheldAutoReleaseFonts)
{
    // The extra holders are references taken besides the pool's own. Only an auto-release font
    // with none of them may go.
    struct SCase {
        const char* name;
        int autoRelease;
        int extraHolders;
        bool stays;
    };
    const SCase cases[] = {
        {"particle, unused", 1, 0, false},
        {"particle, held by a system", 1, 1, true},
        {"script font", 0, 0, true},
        {"script font, held", 0, 2, true},
    };
    for (const SCase& c : cases) {
        loadSystem(c.name, c.autoRelease);
        for (int i = 0; i < c.extraHolders; ++i) pool->findFont(c.name)->addRef();
    }
    pool->releaseUnusedFonts();
    for (const SCase& c : cases) {
        CFont* font = pool->findFont(c.name);
        EXPECT_EQ(font != nullptr, c.stays) << c.name;
        if (font) {
            // One reference is the pool's, so the script font with two holders must still count 3.
            EXPECT_EQ(font->getRefCount(), 1 + c.extraHolders) << c.name;
        }
        // The one font that is dropped has no extra holders, so the loop does not run on its null
        // pointer.
        for (int i = 0; i < c.extraHolders; ++i) font->release();
    }
}

TEST_F(FontPoolTest, UnloadAndFlushReachTheFonts)
{
    loadSystem("a", 0);
    loadSystem("b", 0);
    pool->findFont("a")->getGlyph('x', 0);
    pool->findFont("b")->getGlyph('y', 0);
    pool->flushAll();
    // Each font had one glyph queued, and both draw through the same face.
    EXPECT_EQ(face->draws.size(), 2u);
    EXPECT_TRUE(pool->unloadFont("a"));
    // The first call removed the name, so the second finds nothing to unload.
    EXPECT_FALSE(pool->unloadFont("a"));
    EXPECT_EQ(pool->findFont("a"), nullptr);
}

}  // namespace
