// The engine's global functions and the classes SQProcess and SQDes, run
// through the real host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "App/AppGlobals.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptConsole.h"
#include "Script/SquirrelObject.h"
#include "TestPaths.h"
#include "Text/LineBreakTables.h"

namespace {

using Vaskel::CSquirrel;

// Drives the real script host with small start scripts and checks what the engine's global
// functions and classes do. Each test writes main.nut into a temporary folder, runs one frame
// through runStart and looks at the returned run state. Results come back as root table slots,
// while error messages are searched for in the console buffer. The tests also touch engine
// settings outside the host, such as the save path and the line break tables, so they compare
// against earlier sizes or put the old value back.
class ScriptGlobalsTest : public testing::Test {
protected:
    ScriptGlobalsTest() : folder(TestPaths::makeTempDir("script-globals") / "media" / "script")
    {
        std::filesystem::create_directories(folder);
    }

    std::string write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps bytes such as 0xFF and line ends as given. The stream is a temporary,
        // so the file is flushed and closed at the end of this statement and can be read straight
        // away.
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    }
    // Runs text as the start script; the host's run state.
    int runStart(const std::string& text)
    {
        // A test may call this several times, so the host is restarted to make it load the newly
        // written main.nut instead of going on with the last one.
        host.restart();
        // The added first line gives scripts the slot `folder`, ending in a slash, so that folder
        // + "helper.nut" is a full path. It also moves the test's own text down by one line in
        // error messages.
        host.startScriptPath = write("main.nut", "folder <- \"" + folder.string() + "/\";\n" + text);
        return host.runFrame();
    }
    Vaskel::Squirrel::SquirrelObject global(const char* name)
    {
        // A name that was never set yields a null object, which tests use to show that a statement
        // did not run.
        return Vaskel::Squirrel::GetRootTable().GetValue(name);
    }
    std::string text(const char* name)
    {
        // The handle's temporary object is gone after this line. The pointer stays good because
        // the root table slot still holds the string.
        const char* value = sq_objtostring(const_cast<HSQOBJECT*>(&global(name).GetObjectHandle()));
        return value ? value : "<null>";
    }

    std::filesystem::path folder;
    CSquirrel host;
};

TEST_F(ScriptGlobalsTest, RandomNumbersNeedExactTypes)
{
    // RandomF refuses integers and RandomI refuses floats. The script error shows up as the state
    // kNotLoaded, where a script that ran to its end gives kFinished.
    EXPECT_EQ(runStart("RandomF(0, 1)"), CSquirrel::kNotLoaded);
    EXPECT_NE(Vaskel::consoleBuffer().find("Incorrect function argument"), std::string::npos);
    EXPECT_EQ(runStart("RandomI(0.0, 1.0)"), CSquirrel::kNotLoaded);
    ASSERT_EQ(runStart("f <- RandomF(0.0, 1.0); i <- RandomI(3, 5)"), CSquirrel::kFinished)
        << Vaskel::consoleBuffer();
    EXPECT_EQ(global("f").GetType(), OT_FLOAT);
    EXPECT_GE(global("f").ToFloat(), 0.0f);
    EXPECT_LE(global("f").ToFloat(), 1.0f);
    // Both bounds are accepted as results, so RandomI(3, 5) may give 3, 4 or 5.
    EXPECT_GE(global("i").ToInteger(), 3);
    EXPECT_LE(global("i").ToInteger(), 5);
}

TEST_F(ScriptGlobalsTest, ImportAndIncludeFile)
{
    // The `::` puts `helped` into the root table, whatever table the imported file runs in.
    write("helper.nut", "::helped <- 5");
    write("commands.nut", "function go() { return 9 }");
    write("broken.nut", "local = 1");
    // CCommand has to exist before IncludeFile runs, as the function from commands.nut is then
    // found inside it. A missing file only makes Import return -1, and the script carries on.
    ASSERT_EQ(runStart("a <- Import(folder + \"helper.nut\"); m <- Import(folder + \"absent.nut\");"
                       "CCommand <- {}\n c <- IncludeFile(folder + \"commands.nut\"); r <- CCommand.go()"),
              CSquirrel::kFinished)
        << Vaskel::consoleBuffer();
    EXPECT_EQ(global("a").ToInteger(), 0);
    EXPECT_EQ(global("helped").ToInteger(), 5);
    EXPECT_EQ(global("m").ToInteger(), -1);
    EXPECT_EQ(global("r").ToInteger(), 9);
    // Unlike a missing file, a file that does not compile raises an error in the calling script,
    // so the assignment to `after` is never reached.
    EXPECT_EQ(runStart("IncludeFile(folder + \"broken.nut\"); ::after <- 1"), CSquirrel::kNotLoaded);
    EXPECT_TRUE(global("after").IsNull()) << "a compile error ends the step";
    // The expected message says in Japanese that compiling the script failed.
    EXPECT_NE(Vaskel::consoleBuffer().find("スクリプトのコンパイルに失敗しました"), std::string::npos);
}

// A script that Import or IncludeFile cannot read is named on standard
// error once, with the reason, as unreadable pictures and sounds are.
TEST_F(ScriptGlobalsTest, UnreadableImportsAreNamedOnce)
{
    write("empty.nut", "");
    // The letters SCRP followed by four 0xFF bytes are enough for the file to be treated as a
    // compiled script, but not to load as one.
    write("damaged.nut", std::string("SCRP\xff\xff\xff\xff", 8));
    testing::internal::CaptureStderr();
    // absent.nut is imported twice on purpose: both calls must return -1, yet its line may be
    // printed only once.
    ASSERT_EQ(runStart("a <- Import(folder + \"absent.nut\"); b <- Import(folder + \"absent.nut\");"
                       "c <- IncludeFile(folder + \"empty.nut\"); d <- Import(folder + \"damaged.nut\")"),
              CSquirrel::kFinished)
        << Vaskel::consoleBuffer();
    const std::string printed = testing::internal::GetCapturedStderr();
    for (const char* name : {"a", "b", "c", "d"}) EXPECT_EQ(global(name).ToInteger(), -1) << name;
    // The message repeats the path as the script passed it, so it is built here in the same way as
    // the slot `folder`.
    const std::string where = folder.string() + "/";
    const std::string lines[] = {
        "cannot read script " + where + "absent.nut: not in any archive or folder\n",
        "cannot read script " + where + "empty.nut: the file is empty or cannot be read\n",
        "cannot read script " + where + "damaged.nut: a damaged compiled script\n",
    };
    for (const std::string& line : lines) {
        const size_t at = printed.find(line);
        EXPECT_NE(at, std::string::npos) << line << " in\n" << printed;
        // A second hit beyond the first would mean the file was reported twice. The guard is
        // needed because npos + 1 wraps to 0 and would start the search from the beginning again.
        if (at != std::string::npos) {
            EXPECT_EQ(printed.find(line, at + 1), std::string::npos) << printed;
        }
    }
}

TEST_F(ScriptGlobalsTest, PathsAndPreCompile)
{
    ASSERT_EQ(runStart("p <- PreCompile(\"a..// c\"); t <- GetTempPathRoot(); SetSavePathRoot(\"saves\");"
                       "s <- GetSavePathRoot(); e <- IsFileExist(\"nothing.here\"); sc <- SystemCall(\"x\")"),
              CSquirrel::kFinished)
        << Vaskel::consoleBuffer();
    // Each dot becomes one space, so "a..// c" keeps its length, and the comment text is left as
    // it was.
    EXPECT_EQ(text("p"), "a  // c");
    EXPECT_EQ(text("t"), "");
    // The root was set without a slash and comes back with one.
    EXPECT_EQ(text("s"), "saves/");
    EXPECT_EQ(global("e").ToInteger(), 0);
    EXPECT_EQ(global("sc").ToInteger(), -1);
    // The save path is not part of the host, so it is set back to empty for tests that run later
    // in this process.
    Vaskel::setSavePathRoot("");
}

TEST_F(ScriptGlobalsTest, CompareSqObject)
{
    ASSERT_EQ(
        runStart(
            "local t = {}\n r <- [CompareSqObject(1, 1), CompareSqObject(1.0, 1), CompareSqObject(null, 0),"
            "CompareSqObject(0, null), CompareSqObject({}, {}), CompareSqObject(t, t),"
            "CompareSqObject(\"ab\", \"a\" + \"b\"), CompareSqObject(2.5, 2.5)]"),
        CSquirrel::kFinished)
        << Vaskel::consoleBuffer();
    // Values of different type are unequal even when the numbers match, as with 1.0 and 1. The
    // order of arguments matters for null: (null, 0) gives 0 but (0, null) gives 1. Tables are
    // equal only when they are the same table, while a string joined at run time equals a literal
    // with the same text.
    const int expected[] = {1, 0, 0, 1, 0, 1, 1, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(global("r").GetValue(i).ToInteger(), expected[i]) << i;
}

TEST_F(ScriptGlobalsTest, ProcessAndDevelopmentClasses)
{
    ASSERT_EQ(
        runStart("local p = SQProcess(\"p\"); c <- p.create(\"anything\"); p.serialize(\"f\");"
                 "local d = SQDes(\"d\"); before <- d.getRunStates(); d.reset(); after <- d.getRunStates();"
                 "dropped <- d.isDroppedFile(); name <- d.getDroppedFileName(); fps <- d.getDetectFps();"
                 "d.drawDebugString(10, 20, 1.0, 0.0, 0.0, \"100% red\")"),
        CSquirrel::kFinished)
        << Vaskel::consoleBuffer();
    EXPECT_EQ(global("c").ToInteger(), 0);
    EXPECT_EQ(global("before").ToInteger(), 1);
    // reset() only files a request. The script keeps running to its end within the same step, so
    // the run state reads 1 before and after it.
    EXPECT_EQ(global("after").ToInteger(), 1);
    EXPECT_EQ(global("dropped").ToInteger(), 0);
    EXPECT_TRUE(global("name").IsNull());
    EXPECT_EQ(global("fps").GetType(), OT_FLOAT);
    // The position may be integers, but the three colour values must be floats, so 1, 0, 0 is
    // refused where 1.0, 0.0, 0.0 passed above.
    EXPECT_EQ(runStart("SQDes(\"d\").drawDebugString(10, 20, 1, 0, 0, \"t\")"), CSquirrel::kNotLoaded);
    EXPECT_NE(Vaskel::consoleBuffer().find("Incorrect function argument"), std::string::npos);
}

TEST_F(ScriptGlobalsTest, LineBreakCharactersAreAddedOnce)
{
    // The tables belong to the engine and already hold entries, so only the growth is checked.
    const std::size_t before = Vaskel::ngCodeHeadOfLine.size();
    const std::size_t endBefore = Vaskel::ngCodeEndOfLine.size();
    // The doubled backslashes leave the escapes for the script compiler to decode. The first call
    // adds two characters and skips the repeated one, the second adds none, and null or 5 is
    // ignored without an error. That makes two more for the head of the line and one more for its
    // end.
    ASSERT_EQ(runStart("AddNGCode_HeadOfLine(\"\\x01\\x02\\x01\"); AddNGCode_HeadOfLine(\"\\x01\\x02\");"
                       "AddNGCode_HeadOfLine(null); AddNGCode_EndOfLine(\"\\x03\"); AddNGCode_EndOfLine(5)"),
              CSquirrel::kFinished)
        << Vaskel::consoleBuffer();
    EXPECT_EQ(Vaskel::ngCodeHeadOfLine.size(), before + 2);
    EXPECT_EQ(Vaskel::ngCodeEndOfLine.size(), endBefore + 1);
}

TEST_F(ScriptGlobalsTest, StateFileNeedsAnOpenFileObject)
{
    // Null in place of the file object must give a negative result, not a script error, so the
    // script still finishes.
    ASSERT_EQ(runStart("s <- SerializeRootTable(\"nothing\", null, null, null);"
                       "d <- DeserializeRootTable(\"nothing\", null, null, null); ClearReferenceTable()"),
              CSquirrel::kFinished)
        << Vaskel::consoleBuffer();
    EXPECT_LT(global("s").ToInteger(), 0);
    EXPECT_LT(global("d").ToInteger(), 0);
}

TEST_F(ScriptGlobalsTest, EveryScriptClassIsConstructedByName)
{
    const char* classes[] = {"SQApp",
                             "SQModel",
                             "SQModelCharacter",
                             "SQSprite3D",
                             "SQSprite",
                             "SQSpriteMask",
                             "SQSpriteRenderTarget",
                             "SQText",
                             "SQSound",
                             "SQSound3D",
                             "SQSoundDevice",
                             "SQCamera",
                             "SQProcess",
                             "SQDisplacementMap",
                             "SQShadeMask",
                             "SQParticle",
                             "SQFile",
                             "SQDes",
                             "SQScene",
                             "SQBone",
                             "SQPhysics",
                             "SQRigidBody",
                             "SQJoint",
                             "SQPointLight",
                             "SQNull3D",
                             "SQAction1D",
                             "SQLine"};
    std::string script = "::made <- []; ::refused <- [];";
    for (const char* name : classes) {
        std::string className = name;
        script += "made.append(" + className + "(\"o\") instanceof " + className + ");";
        // If a constructor accepted the integer, nothing would be appended, and `refused` would
        // end up shorter than `made`.
        script += "try { " + className + "(1) } catch (e) { refused.append(e) }";
    }
    ASSERT_EQ(runStart(script), CSquirrel::kFinished) << Vaskel::consoleBuffer();
    const int count = static_cast<int>(std::size(classes));
    // The lengths are asserted first because the loop relies on entry i of both arrays belonging
    // to classes[i].
    ASSERT_EQ(global("made").Len(), count);
    ASSERT_EQ(global("refused").Len(), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(classes[i]);
        // `instanceof` yields a bool, and Squirrel keeps a bool in the integer member of the
        // value, so true reads as 1.
        EXPECT_EQ(global("made").GetValue(i).GetObjectHandle()._unVal.nInteger, 1);
        HSQOBJECT error = global("refused").GetValue(i).GetObjectHandle();
        EXPECT_STREQ(sq_objtostring(&error), "Incorrect function argument");
    }
    EXPECT_EQ(runStart("local s = SQSprite(\"s\"); s.setErase(1); ::e <- s.getErase()"),
              CSquirrel::kFinished);
    EXPECT_EQ(global("e").ToInteger(), 1) << "drawn classes share the base methods";
}

}  // namespace
