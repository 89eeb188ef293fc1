// SQText's attachments by object name (mask, render target, displacement
// map) over script objects of each kind and of the wrong kind, the
// transition mask and its surface watcher, the dither, initialize and the
// save stream's lookups.
#include <string>

#include "App/CTaskObject.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQDisplacementMap.h"
#include "Sprite/SQSpriteMask.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "Text/CTextEnglish.h"
#include "Text/CTextVertical.h"
#include "Text/SQText.h"
#include "TextFixture.h"

using Vaskel::CSpriteDisplacementMap;
using Vaskel::CSpriteMask;
using Vaskel::CSpriteRenderTarget;
using Vaskel::Squirrel::SQText;

namespace {

// A script object of class Script whose engine object is given: stands in
// for the script classes whose own create methods are not there yet.
template <class Script, class Engine>
class CNamedEngine : public Script {
public:
    CNamedEngine(const std::string& name, Engine* engine) : Script(name), m_engine(engine) {}
    ~CNamedEngine() override { m_engine->release(); }
    Vaskel::CTaskObject* getEngineObject() override { return m_engine; }

private:
    Engine* m_engine;
};

class TextAttachmentsTest : public TextFixture {
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        const int rect[4] = {0, 0, 8, 8};
        maskEngine = new CSpriteMask(nullptr, rect);
        mapEngine = new CSpriteDisplacementMap();
        Vurne::ITexture* texture = device().CreateRenderTexture(8, 8, 2, 0, 1, 0);
        targetEngine = new CSpriteRenderTarget(texture);
        texture->Release();
        mask = new CNamedEngine<Vaskel::Squirrel::SQSpriteMask, CSpriteMask>("mask", maskEngine);
        map = new CNamedEngine<Vaskel::Squirrel::SQDisplacementMap, CSpriteDisplacementMap>("map", mapEngine);
        target = new CNamedEngine<Vaskel::Squirrel::SQSpriteRenderTarget, CSpriteRenderTarget>("target",
                                                                                               targetEngine);
        text = new SQText("text");
    }
    void TearDown() override
    {
        text->release();
        mask->release();
        map->release();
        target->release();
        TextFixture::TearDown();
    }

    CSpriteMask* maskEngine = nullptr;
    CSpriteDisplacementMap* mapEngine = nullptr;
    CSpriteRenderTarget* targetEngine = nullptr;
    Vaskel::CTaskObject* mask = nullptr;
    Vaskel::CTaskObject* map = nullptr;
    Vaskel::CTaskObject* target = nullptr;
    SQText* text = nullptr;
};

TEST_F(TextAttachmentsTest, EachAttachmentTakesOnlyObjectsOfItsKind)
{
    struct SCase {
        const char* name;
        bool maskAttached, mapAttached, targetAttached;
    };
    const SCase cases[] = {
        {"mask", true, false, false},  {"map", false, true, false}, {"target", false, false, true},
        {"text", false, false, false}, {"", false, false, false},   {"absent", false, false, false},
    };
    Vaskel::CText& engine = text->engineText();
    for (const SCase& c : cases) {
        // Attached first, so that a wrong name visibly detaches.
        text->setMask("mask");
        text->setDisplacementMap("map");
        text->setSurface("target");
        text->setMask(c.name);
        text->setDisplacementMap(c.name);
        text->setSurface(c.name);
        EXPECT_EQ(engine.mask, c.maskAttached ? maskEngine : nullptr) << c.name;
        EXPECT_EQ(engine.displacementMap, c.mapAttached ? mapEngine : nullptr) << c.name;
        // Without a target of its own, each draws into the task's default one.
        EXPECT_EQ(text->getRenderTarget() == targetEngine, c.targetAttached) << c.name;
        EXPECT_EQ(engine.getRenderTarget() == targetEngine, c.targetAttached) << c.name;
    }
    // The text holds its own reference on what it shows.
    text->setMask("mask");
    EXPECT_EQ(maskEngine->getRefCount(), 2);
    text->setMask("");
    EXPECT_EQ(maskEngine->getRefCount(), 1);
}

TEST_F(TextAttachmentsTest, TransitionMaskFromASurfaceGoesWithTheSurface)
{
    Vurne::ITexture* texture = device().CreateNamedRenderTexture("suf://wipe", 8, 8, 2, 0, 1, 0);
    auto* surface = new CSpriteRenderTarget(texture);
    surface->create();
    texture->Release();
    Vaskel::CText& engine = text->engineText();

    text->transition(0.0f, 1.0f, 0.25f, "suf://wipe", 200, 0);
    EXPECT_STREQ(text->getTransitionFilename(), "suf://wipe");
    EXPECT_NE(engine.transitionMask, nullptr);
    EXPECT_EQ(engine.transitionVague, 0.25f);
    EXPECT_EQ(engine.transitionTween.m_active, 1);
    EXPECT_EQ(app().textureWacher->slotCount("suf://wipe"), 2u) << "the surface's own watcher and the text's";

    surface->leaveTask();
    surface->release();
    EXPECT_STREQ(text->getTransitionFilename(), "") << "the mask went with the surface";
    EXPECT_EQ(engine.transitionMask, nullptr);

    // A name that cannot be loaded leaves no mask; the tween still runs.
    text->transition(1.0f, 0.0f, 0.0f, "no such mask.png", 100, 0);
    EXPECT_STREQ(text->getTransitionFilename(), "");
    EXPECT_EQ(engine.transitionMask, nullptr);
    EXPECT_EQ(engine.transitionTween.m_end, 0.0f);
}

TEST_F(TextAttachmentsTest, DitherFallsBackToTheDefaultPattern)
{
    CRecordingSpriteObject* body = nullptr;
    CRecordingSpriteObject* ruby = nullptr;
    record(text->engineText(), body, ruby);
    text->setDither(1, 4, 2, Vaskel::Squirrel::SquirrelObject());
    EXPECT_EQ(text->engineText().ditherEnabled, 1);
    EXPECT_EQ(text->engineText().ditherName, "");
    EXPECT_EQ(body->count("SetDither"), 1);
    EXPECT_EQ(ruby->count("SetDither"), 1);
}

TEST_F(TextAttachmentsTest, InitializeReplacesTheTextKeepingTimeScaleAndParent)
{
    text->engineText().fontName = "body";
    text->engineText().rubyFontName = "ruby";
    ASSERT_EQ(text->create("ab"), 0);
    text->setTimeScale(0.5f);
    for (int kind : {2, 1, 7}) {
        EXPECT_EQ(text->initialize(kind), 0);
        Vaskel::CText& engine = text->engineText();
        EXPECT_EQ(dynamic_cast<Vaskel::CTextVertical*>(&engine) != nullptr, kind == 2);
        EXPECT_EQ(dynamic_cast<Vaskel::CTextEnglish*>(&engine) != nullptr, kind == 1);
        EXPECT_TRUE(engine.bodyGlyphs.empty()) << "the laid-out text is gone";
        EXPECT_EQ(engine.fontName, "");
        EXPECT_EQ(engine.timeScale, 0.5f);
        EXPECT_EQ(engine.getParent(), &mainTask());
    }
}

TEST_F(TextAttachmentsTest, SaveNeedsAnOpenFileOfThatName)
{
    for (const char* name : {"", "absent", "mask"}) {
        EXPECT_EQ(text->serialize(name), 0) << name;
        EXPECT_EQ(text->deserialize(name), 0) << name;
    }
}

}  // namespace
