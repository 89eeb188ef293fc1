// The script object bases inside a task: list membership, priority, the
// erase flag and the base block of a saved state in an SQFile's stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "App/CApp.h"
#include "App/CTask.h"
#include "CTestApp.h"
#include "Script/SQFile.h"
#include "Script/SQRenderingObject.h"
#include "ScriptBindingTestVm.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/TestFaults.h"

namespace {

using Vaskel::Squirrel::SQRenderingObject;

// Adds nothing to the base, so what the tests see through it is the behaviour of SQRenderingObject
// itself.
class CDrawnThing : public SQRenderingObject {
public:
    explicit CDrawnThing(const std::string& name) : SQRenderingObject(name) {}
};

// A task with no work of its own: the tests call neither run nor render and look only at the
// objects it holds.
class CTestTask : public Vaskel::CTask {
public:
    explicit CTestTask(const std::string& name) : CTask(name) {}
    int run() override { return 0; }
    int render() override { return 0; }
};

class SQRenderingObjectTest : public testing::Test {
protected:
    SQRenderingObjectTest() : folder(TestPaths::makeTempDir("sqrendering"))
    {
        base.emplace(Harness::STestAppOptions().named("script objects"));
        app = base->app;
        // The stack holds the address of the member task, and a Drawn made by a script joins that
        // task. This has to be set before a script creates one.
        app->taskStack = {&task};
        Vaskel::Squirrel::SQFile::registerClass(vm.v);
        Vaskel::Squirrel::RegisterScriptClass<CDrawnThing>(
            vm.v, "Drawn", {Vaskel::Squirrel::renderingObjectMethods<CDrawnThing>()});
    }
    ~SQRenderingObjectTest() override
    {
        // Both globals are dropped while the app and the task still exist. The vm member outlives
        // this body, so objects it still held would otherwise be released after base is gone.
        vm.run("d <- null; f <- null");
        sq_collectgarbage(vm.v);
        base.reset();
    }

    std::filesystem::path folder;
    CTestTask task{"TEST"};
    std::optional<Harness::CTestApp> base;
    // Borrowed from base, so it dangles once base is reset.
    Vaskel::CApp* app = nullptr;
    ScriptBindingTestVm vm;
};

TEST_F(SQRenderingObjectTest, JoinsAndLeavesItsTask)
{
    ASSERT_EQ(vm.run("d <- Drawn(\"d\"); p <- d.getPriority(); e <- d.getErase(); d.setPriority(10);"
                     "p10 <- d.getPriority(); d.setErase(1); e1 <- d.getErase()"),
              "");
    EXPECT_EQ(vm.global("p").ToInteger(), 0);
    EXPECT_EQ(vm.global("e").ToInteger(), 0);
    EXPECT_EQ(vm.global("p10").ToInteger(), 10);
    EXPECT_EQ(vm.global("e1").ToInteger(), 1);
    ASSERT_NE(task.findObject("d"), nullptr);
    // Squirrel counts references: d held the only one, so the object is released during this run,
    // without a garbage collection.
    ASSERT_EQ(vm.run("d = null"), "");
    EXPECT_EQ(task.findObject("d"), nullptr) << "the released object left the task";
    EXPECT_TRUE(task.getDrawList().empty()) << "and its draw list";
}

TEST_F(SQRenderingObjectTest, BaseBlockInTheNamedFile)
{
    std::string path = (folder / "save.bin").string();
    // The 25 integers take 4 bytes each, so the base block starts at 100 and its single word ends
    // at 104. serialize looks its target up by object name: "nothing" matches no object and "d" is
    // no SQFile, so both answer 0.
    ASSERT_EQ(vm.run("path <- \"" + path +
                     "\"; f <- SQFile(\"save\"); f.open(path, 1, 0);"
                     "for (local i = 0; i < 25; i++) f.writeInteger(0);"
                     "d <- Drawn(\"d\"); s <- d.serialize(\"save\"); ps <- f.getFilePosition();"
                     "missing <- d.serialize(\"nothing\"); notFile <- d.serialize(\"d\")"),
              "");
    EXPECT_EQ(vm.global("s").ToInteger(), 1);
    EXPECT_EQ(vm.global("ps").ToInteger(), 104);
    EXPECT_EQ(vm.global("missing").ToInteger(), 0);
    EXPECT_EQ(vm.global("notFile").ToInteger(), 0);
    // Reopening f for reading first finishes the written file. The first deserialize takes bytes
    // 100 to 104, the end of the file, so the second finds none.
    ASSERT_EQ(
        vm.run(
            "f.open(path, 0, 0); f.seekStart(100); r <- d.deserialize(\"save\"); pr <- f.getFilePosition();"
            "short <- d.deserialize(\"save\")"),
        "");
    EXPECT_EQ(vm.global("r").ToInteger(), 1);
    EXPECT_EQ(vm.global("pr").ToInteger(), 104);
    EXPECT_EQ(vm.global("short").ToInteger(), 0) << "nothing left to read";
    const std::string bytes = TestFiles::readText(path);
    // 0x68 is 104 in little-endian order: the word stores the position where the block ends.
    EXPECT_EQ(bytes.substr(100), std::string("\x68\x00\x00\x00", 4));
}

// An object's state written on a full disk: the object's own answer says
// nothing of it (the base block's end word is not a field), yet the save
// file it went into must not replace the previous save.
TEST_F(SQRenderingObjectTest, AStateSavedOnAFullDiskKeepsThePreviousSave)
{
    const std::string path = (folder / "full.bin").string();
    // Opening the path again for reading puts the first save in place, before the limit below is
    // set.
    ASSERT_EQ(vm.run("path <- \"" + path +
                     "\"; f <- SQFile(\"save\"); f.open(path, 1, 0); f.writeInteger(7);"
                     "f.open(path, 0, 0); good <- f.readInteger(); d <- Drawn(\"d\")"),
              "");
    ASSERT_EQ(vm.global("good").ToInteger(), 7);

    // Two bytes cannot hold the block's 4-byte word, so the write made by serialize fails.
    Vurne::LimitWritableBytesForTests(2);
    testing::internal::CaptureStderr();
    // The second open ends the failed save, and the same path then still reads 7.
    ASSERT_EQ(
        vm.run("f.open(path, 1, 0); s <- d.serialize(\"save\"); f.open(path, 0, 0); kept <- f.readInteger()"),
        "");
    const std::string said = testing::internal::GetCapturedStderr();
    Vurne::LimitWritableBytesForTests(-1);
    EXPECT_EQ(vm.global("kept").ToInteger(), 7);
    EXPECT_NE(said.find("cannot save " + path + ": No space left on device"), std::string::npos) << said;
}

}  // namespace
