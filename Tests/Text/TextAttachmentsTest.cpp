// SQText's attachments by object name (mask, render target, displacement
// map) over script objects of each kind and of the wrong kind, the
// transition mask and its surface watcher, the dither, initialize and the
// save stream's lookups.
#include <string>

#include "App/CTaskObject.h"
#include "RunScriptText.h"
#include "Scene/CLine.h"
#include "Scene/SQLine.h"
#include "Script/CSquirrel.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/CSpriteShadeMask.h"
#include "Sprite/SQDisplacementMap.h"
#include "Sprite/SQShadeMask.h"
#include "Sprite/SQSpriteMask.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "Text/CTextEnglish.h"
#include "Text/CTextVertical.h"
#include "Text/SQText.h"
#include "TextFixture.h"

using Vaskel::CSpriteDisplacementMap;
using Vaskel::CSpriteMask;
using Vaskel::CSpriteRenderTarget;
using Vaskel::Squirrel::SQDisplacementMap;
using Vaskel::Squirrel::SQLine;
using Vaskel::Squirrel::SQShadeMask;
using Vaskel::Squirrel::SQSpriteMask;
using Vaskel::Squirrel::SQSpriteRenderTarget;
using Vaskel::Squirrel::SQText;

namespace {

// Every test gets a live SQText made once the application is up. The order in SetUp and TearDown
// keeps the text's whole life inside that of the application.
class TextAttachmentsTest : public TextFixture {
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        text = new SQText("text");
    }
    void TearDown() override
    {
        // The text goes first, because TextFixture::TearDown ends the application it works with.
        text->release();
        TextFixture::TearDown();
    }

    // Runs script text on the application's script host: "" or the error text.
    std::string run(const std::string& source)
    {
        return Harness::runScriptText(app().scriptHost->vm, source);
    }
    template <class T>
    T* object(const char* name)
    {
        // The cast gives null both for an unknown name and for an object of another class. Callers
        // that dereference the result directly must ask for a name the script has just created,
        // with its exact class.
        return dynamic_cast<T*>(mainTask().findObject(name));
    }

    SQText* text = nullptr;
};

// Real script objects of every kind: each attachment takes only its own
// kind, and a displacement map or shade mask takes drawing into its effect
// target (not the screen target its object wraps).
TEST_F(TextAttachmentsTest, EachAttachmentTakesOnlyObjectsOfItsKind)
{
    // The script variables keep these objects alive for the whole test. The map "idle" is
    // deliberately left without create, so that it has the right class but nothing to attach.
    ASSERT_EQ(run("m <- SQSpriteMask(\"m\"); m.createColor(8, 8, 1.0, 1.0, 1.0);"
                  "rt <- SQSpriteRenderTarget(\"rt\"); rt.create(32, 16, 0);"
                  "dm <- SQDisplacementMap(\"dm\"); dm.create(64.0, 32.0);"
                  "sh <- SQShadeMask(\"sh\"); sh.create();"
                  "idle <- SQDisplacementMap(\"idle\");"
                  "f <- SQFile(\"f\"); s <- SQSprite(\"s\"); s.createColor(8, 8, 1.0, 1.0, 1.0);"
                  "t <- SQText(\"t\"); l <- SQLine(\"l\"); l.create(2);"),
              "");
    CSpriteMask* maskEngine = object<SQSpriteMask>("m")->mask();
    CSpriteDisplacementMap* mapEngine = object<SQDisplacementMap>("dm")->getMap();
    CSpriteRenderTarget* screen = CSpriteRenderTarget::of(mainTask().getDefaultRenderTarget());
    ASSERT_NE(maskEngine, nullptr);
    ASSERT_NE(mapEngine, nullptr);
    ASSERT_NE(object<SQShadeMask>("sh")->getMask(), nullptr);

    // One name is given to all four setters, and the fields say what each of them must end up
    // with. A name may suit several at once: "dm" is both a displacement map and a surface to draw
    // into.
    struct SCase {
        const char* name;
        bool mask, map;
        CSpriteRenderTarget* target;  // null: the task's default target
    };
    // The expected engine objects are looked up here, so the script above must have run. "m" is a
    // mask but no surface, so its target is null and the screen is expected.
    const SCase cases[] = {
        {"m", true, false, nullptr},       {"rt", false, false, object<SQSpriteRenderTarget>("rt")->target()},
        {"dm", false, true, mapEngine},    {"sh", false, false, object<SQShadeMask>("sh")->getMask()},
        {"idle", false, false, nullptr},  // a map never created has no effect to take anything
        {"f", false, false, nullptr},      {"s", false, false, nullptr},
        {"t", false, false, nullptr},      {"", false, false, nullptr},
        {"absent", false, false, nullptr},
    };
    SQText* t = object<SQText>("t");
    // This reference stays good through the loop because no script line calls initialize, which
    // would put another engine text in its place.
    Vaskel::CText& engine = t->engineText();
    Vaskel::CLine* line = object<SQLine>("l")->line;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Attached first, so that a wrong name visibly detaches.
        const std::string name = std::string("\"") + c.name + "\"";
        // For "m" the first four calls attach mask, map and surface, then the next four leave the
        // mask attached, clear the map and send the text and the line back to the screen.
        ASSERT_EQ(
            run("t.setMask(\"m\"); t.setDisplacementMap(\"dm\"); t.setSurface(\"rt\"); l.setSurface(\"rt\");"
                "t.setMask(" +
                name + "); t.setDisplacementMap(" + name + "); t.setSurface(" + name + "); l.setSurface(" +
                name + ");"),
            "");
        EXPECT_EQ(engine.mask, c.mask ? maskEngine : nullptr);
        EXPECT_EQ(engine.displacementMap, c.map ? mapEngine : nullptr);
        // A refused surface name must not leave "rt" in place: it selects the default target, for
        // the text and for the line alike.
        CSpriteRenderTarget* expected = c.target ? c.target : screen;
        EXPECT_EQ(engine.getRenderTarget(), expected);
        EXPECT_EQ(t->getRenderTarget(), expected);
        EXPECT_EQ(line->getRenderTarget(), expected);
    }
    // The text holds its own reference on what it shows.
    const int held = maskEngine->getRefCount();
    ASSERT_EQ(run("t.setMask(\"m\");"), "");
    EXPECT_EQ(maskEngine->getRefCount(), held + 1);
    ASSERT_EQ(run("t.setMask(\"\");"), "");
    EXPECT_EQ(maskEngine->getRefCount(), held);
    // Overwriting the variables drops the script's references while the application and its script
    // host still exist.
    ASSERT_EQ(run("t = null; l = null; m = null; rt = null; dm = null; sh = null; idle = null; f = null; s = "
                  "null;"),
              "");
}

// The text must notice by itself that the surface behind its transition mask is gone: between the
// two groups of checks no call is made on the text.
TEST_F(TextAttachmentsTest, TransitionMaskFromASurfaceGoesWithTheSurface)
{
    Vurne::ITexture* texture = device().CreateNamedRenderTexture("suf://wipe", 8, 8, 2, 0, 1, 0);
    auto* surface = new CSpriteRenderTarget(texture);
    surface->create();
    // The test gives up its own reference, as otherwise the texture would outlive the surface and
    // the checks after the surface's release would prove nothing.
    texture->Release();
    Vaskel::CText& engine = text->engineText();

    text->transition(0.0f, 1.0f, 0.25f, "suf://wipe", 200, 0);
    EXPECT_STREQ(text->getTransitionFilename(), "suf://wipe");
    EXPECT_NE(engine.transitionMask, nullptr);
    EXPECT_EQ(engine.transitionVague, 0.25f);
    EXPECT_EQ(engine.transitionTween.m_active, 1);
    EXPECT_EQ(app().textureWacher->slotCount("suf://wipe"), 2u) << "the surface's own watcher and the text's";

    // The surface leaves its task before the test's reference is dropped, so that the release
    // really ends it.
    surface->leaveTask();
    surface->release();
    EXPECT_STREQ(text->getTransitionFilename(), "") << "the mask went with the surface";
    EXPECT_EQ(engine.transitionMask, nullptr);

    // A name that cannot be loaded leaves no mask; the tween still runs.
    text->transition(1.0f, 0.0f, 0.0f, "no such mask.png", 100, 0);
    EXPECT_STREQ(text->getTransitionFilename(), "");
    EXPECT_EQ(engine.transitionMask, nullptr);
    // The first transition ended at 1, so an end of 0 shows that the tween was started anew
    // although no mask was found.
    EXPECT_EQ(engine.transitionTween.m_end, 0.0f);
}

TEST_F(TextAttachmentsTest, DitherFallsBackToTheDefaultPattern)
{
    CRecordingSpriteObject* body = nullptr;
    CRecordingSpriteObject* ruby = nullptr;
    // The recorders must be in place before setDither, since their call counts are what shows that
    // body and ruby each received the setting once.
    record(text->engineText(), body, ruby);
    // An empty script object carries no pattern name, so the stored name stays empty while the
    // dither is still switched on.
    text->setDither(1, 4, 2, Vaskel::Squirrel::SquirrelObject());
    EXPECT_EQ(text->engineText().ditherEnabled, 1);
    EXPECT_EQ(text->engineText().ditherName, "");
    EXPECT_EQ(body->count("SetDither"), 1);
    EXPECT_EQ(ruby->count("SetDither"), 1);
}

TEST_F(TextAttachmentsTest, InitializeReplacesTheTextKeepingTimeScaleAndParent)
{
    // The names are needed for create to find its fonts, and they also make the later check
    // meaningful: an empty fontName can then only come from a fresh engine text.
    text->engineText().fontName = "body";
    text->engineText().rubyFontName = "ruby";
    ASSERT_EQ(text->create("ab"), 0);
    text->setTimeScale(0.5f);
    // Kind 2 gives columns and 1 gives words. 7 stands for an unknown kind, which must yield
    // neither class and still succeed.
    for (int kind : {2, 1, 7}) {
        EXPECT_EQ(text->initialize(kind), 0);
        // The engine has to be fetched again after each initialize, because the earlier object has
        // been replaced.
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
    // No file object is created in this test, so none of the names can be resolved, and both
    // directions answer 0.
    for (const char* name : {"", "absent", "mask"}) {
        EXPECT_EQ(text->serialize(name), 0) << name;
        EXPECT_EQ(text->deserialize(name), 0) << name;
    }
}

}  // namespace
