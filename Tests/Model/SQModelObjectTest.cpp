// The SQModel script object through the real script host: draw priority and
// erase flag, linking under other objects, the save record, erasing meshes
// and the material methods, with the binding's strict argument types.
#include <gtest/gtest.h>

#include <string>

#include "CModelFileWriter.h"
#include "Model/CModel.h"
#include "Model/SQModel.h"
#include "ModelFixtures.h"
#include "SceneTestApp.h"
#include "TestPaths.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/IFileSystem.h"

using namespace Vaskel;
using ModelFixture::CModelFileWriter;

namespace {

// Each test gets its own app, script host and temporary folder holding the same figure as a binary
// and a text file. Scripts go through run(), which hands back an error text that is empty on
// success, while engineModel() reaches the C++ object behind a script name for checks that a
// script can't make. Globals created with <- survive from one run() to the next within a test, so
// a later script can go on using m; locals don't.
class SQModelObject : public testing::Test {
protected:
    // Both files hold one figure, so a test that loads both gets two meshes of the same name from
    // different files. The file system has to be set before a script loads anything. The names
    // figure.bin and figure.txt also serve as the file argument of the mesh and material methods.
    SQModelObject() : dir(TestPaths::makeTempDir("model-objects"))
    {
        testApp.app->fileSystem = Vurne::CreatePlainFileSystem();
        CModelFileWriter::save(dir / "figure.bin", CModelFileWriter::binaryModel(ModelTest::figure()));
        CModelFileWriter::save(dir / "figure.txt", CModelFileWriter::textModel(ModelTest::figure()));
    }
    ~SQModelObject() override
    {
        // The script host goes first, because globals such as m live in it until it is released
        // and may still use the file system. The pointer is cleared because testApp is destroyed
        // only after this body and must not find a stale host.
        if (testApp.app->scriptHost) {
            testApp.app->scriptHost->release();
            testApp.app->scriptHost = nullptr;
        }
        Vurne::SafeRelease(testApp.app->fileSystem);
        // Removed last, once the script host with its file objects is gone.
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Runs the script with expect(actual, wanted, what) and the figure's
    // paths as FIGURE (binary) and FIGURE_TXT.
    std::string run(const std::string& source)
    {
        // The prelude is put in front of every script, which is harmless when repeated since <-
        // replaces an existing slot. A failed expect throws a readable string: expect(1, 2,
        // "load") throws "load: got 1, wanted 2". DIR ends in a slash, so scripts can append a
        // bare file name.
        return testApp.run(
            "function expect(actual, wanted, what) {\n"
            "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
            "}\n"
            "FIGURE <- \"" +
            path("figure.bin") + "\"\nFIGURE_TXT <- \"" + path("figure.txt") + "\"\nDIR <- \"" +
            dir.string() + "/\"\n" + source);
    }
    // Gives the engine model behind a script object, or null if the task has no object of that
    // name, if it is of another type, or if the object holds no model. The pointer is borrowed and
    // shows what the object holds at the time of the call, so fetch it after loadModel.
    CModel* engineModel(const std::string& name)
    {
        auto* object = dynamic_cast<Squirrel::SQModel*>(testApp.task->findObject(name));
        return object ? object->getModel() : nullptr;
    }

    // Declared before dir, so the app is constructed first and destroyed last.
    SceneTestApp testApp;
    std::filesystem::path dir;
};

// The priority belongs to the object's draw entry in the task and not to the script object, which
// the second half shows by removing that entry while the script still holds m.
TEST_F(SQModelObject, PriorityAndEraseFlag)
{
    ASSERT_EQ(run("m <- SQModel(\"m\")\n"
                  "expect(m.getPriority(), 0, \"first priority\")\n"
                  "m.setPriority(-7)\n"
                  "expect(m.getPriority(), -7, \"priority\")\n"
                  "expect(m.getErase(), 0, \"erase flag\")\n"
                  "m.setErase(1)\n"
                  "expect(m.getErase(), 1, \"erase flag\")\n"),
              "");
    // findObject returns a more general type than removeDrawObject takes, hence the cast. The
    // assertion keeps a null from reaching the task.
    auto* object = dynamic_cast<CRenderingTaskObject*>(testApp.task->findObject("m"));
    ASSERT_NE(object, nullptr);
    testApp.task->removeDrawObject(object);
    // Without a draw entry the getter reports 2147483647, the largest int, and setPriority(3) has
    // nowhere to store its value, so the second read gives the same number and not 3.
    EXPECT_EQ(run("expect(m.getPriority(), 2147483647, \"without a draw entry\")\n"
                  "m.setPriority(3)\n"
                  "expect(m.getPriority(), 2147483647, \"still without one\")\n"),
              "");
}

// A link that can't be made is no script error: the object ends up directly below the task.
// Parents are checked on the engine side through getParent().
TEST_F(SQModelObject, LinkFallsBackToTheTaskForUnknownOrLoopingParents)
{
    // The first link names an object that doesn't exist yet and must pass without an error. All
    // three then load a model, because the parent is read from the engine model.
    ASSERT_EQ(run("a <- SQModel(\"a\")\n"
                  "a.link(\"b\")\n"  // nothing to link yet
                  "b <- SQModel(\"b\")\n"
                  "c <- SQModel(\"c\")\n"
                  "foreach (m in [a, b, c]) expect(m.loadModel(FIGURE), 0, \"load\")\n"),
              "");
    CModel* a = engineModel("a");
    CModel* b = engineModel("b");
    CModel* c = engineModel("c");
    // The parent is a CFrame because both a model and the task can stand there.
    struct Case {
        const char* script;
        CModel* model;
        CFrame* parent;
    };
    // The steps run in order and build on each other. The first two make the chain a, b, c from
    // the top down, so linking a to c would close a loop and a goes to the task. The "nobody" and
    // empty names then free c and b again, which is why the last step, a below b, works although b
    // hung below a at the start.
    const Case cases[] = {
        {"b.link(\"a\")", b, a},
        {"c.link(\"b\")", c, b},
        {"a.link(\"c\")", a, testApp.task},  // c hangs below a: a loop
        {"a.link(\"a\")", a, testApp.task},
        {"c.link(\"nobody\")", c, testApp.task},
        {"b.link(\"\")", b, testApp.task},
        {"a.link(\"b\")", a, b},  // b no longer hangs below a
    };
    for (const Case& step : cases) {
        // An assertion, since after a failed step the parents expected for the later ones no
        // longer hold.
        ASSERT_EQ(run(step.script), "") << step.script;
        EXPECT_EQ(step.model->getParent(), step.parent) << step.script;
    }
}

// A record is two integers: the file position where the record ends, then the position of that
// second word itself. The record starting at 8 therefore holds 16 and 12. Positions are absolute,
// so records can be written and read one after another.
TEST_F(SQModelObject, SaveRecordsFollowOneAnother)
{
    // Mind the opposite return values: open and loadModel give 0 for success, serialize and
    // deserialize give 1. The first serialize returns 0 for want of a model but still writes its 8
    // bytes, so the file holds three records, 24 bytes. With a model loaded that first record
    // reads back as good. Setting f to null lets go of the written file before it is opened for
    // reading. A read at the end returns 0 and leaves the position at 24.
    ASSERT_EQ(run("m <- SQModel(\"m\")\n"
                  "local f = SQFile(\"f\")\n"
                  "expect(f.open(DIR + \"two.sav\", 1, 0), 0, \"open to write\")\n"
                  "expect(m.serialize(\"f\"), 0, \"a record without a model still fails\")\n"
                  "expect(m.loadModel(FIGURE), 0, \"load\")\n"
                  "expect(m.serialize(\"f\"), 1, \"first record\")\n"
                  "expect(m.serialize(\"f\"), 1, \"second record\")\n"
                  "expect(m.serialize(\"nofile\"), 0, \"no file object\")\n"
                  "f = null\n"
                  "f = SQFile(\"f\")\n"
                  "expect(f.open(DIR + \"two.sav\", 0, 0), 0, \"open to read\")\n"
                  "foreach (i, word in [8, 4, 16, 12, 24, 20]) expect(f.readInteger(), word, \"word \" + i)\n"
                  "f.seekStart(0)\n"
                  "foreach (end in [8, 16, 24]) {\n"
                  "  expect(m.deserialize(\"f\"), 1, \"record\")\n"
                  "  expect(f.getFilePosition(), end, \"after the record\")\n"
                  "}\n"
                  "expect(m.deserialize(\"f\"), 0, \"past the last record\")\n"
                  "expect(f.getFilePosition(), 24, \"at the end\")\n"),
              "");
}

// A failed read still moves to the end given by the record's first word, so the records behind it
// stay readable. Here the first record spans bytes 0 to 12 and its check word is 5 where 4, its
// own position, is wanted. The second starts at 12, ends at 20 and has the right check word, 16.
// The first pass fails for lack of a model, the second because of the check word, and both stop at
// 12.
TEST_F(SQModelObject, DamagedRecordsFailAtTheirEnd)
{
    // A wrong check word, then a good record; a record without an engine model
    // to read into.
    ASSERT_EQ(run("local f = SQFile(\"f\")\n"
                  "f.open(DIR + \"bad.sav\", 1, 0)\n"
                  "foreach (word in [12, 5, 0, 20, 16]) f.writeInteger(word)\n"
                  "f = null\n"
                  "f = SQFile(\"f\")\n"
                  "f.open(DIR + \"bad.sav\", 0, 0)\n"
                  "m <- SQModel(\"m\")\n"
                  "expect(m.deserialize(\"f\"), 0, \"no engine model\")\n"
                  "expect(f.getFilePosition(), 12, \"at the record's end\")\n"
                  "f.seekStart(0)\n"
                  "m.loadModel(FIGURE)\n"
                  "expect(m.deserialize(\"f\"), 0, \"wrong check word\")\n"
                  "expect(f.getFilePosition(), 12, \"at the record's end\")\n"
                  "expect(m.deserialize(\"f\"), 1, \"the next record\")\n"
                  "expect(f.getFilePosition(), 20, \"at its end\")\n"),
              "");
}

// loadEmotion adds the text file's mesh to the loaded model, so two meshes are called "body".
TEST_F(SQModelObject, EraseMeshRemovesTheFirstOfThatName)
{
    // An empty file name makes getMeshNum count over both files. eraseMesh takes no file name and
    // drops one mesh per call, the first match, so the mesh of figure.bin goes and that of
    // figure.txt stays. setMeshVisible and setMeshDrawToEnd can be called but return null and
    // change nothing, which the visible flag of 1 confirms.
    ASSERT_EQ(run("m <- SQModel(\"m\")\n"
                  "m.eraseMesh(\"body\")\n"  // no model: nothing
                  "m.loadModel(FIGURE)\n"
                  "m.loadEmotion(FIGURE_TXT)\n"
                  "expect(m.getMeshNum(\"\"), 2, \"both files\")\n"
                  "expect(m.setMeshVisible(\"figure.bin\", \"body\", 0), null, \"no effect\")\n"
                  "expect(m.setMeshDrawToEnd(\"figure.bin\", \"body\"), null, \"no effect\")\n"
                  "expect(m.getMeshVisible(\"figure.bin\", \"body\"), 1, \"still visible\")\n"
                  "m.eraseMesh(\"nothing\")\n"
                  "expect(m.getMeshNum(\"\"), 2, \"unknown name\")\n"
                  "m.eraseMesh(\"body\")\n"
                  "expect(m.getMeshNum(\"figure.bin\"), 0, \"the first is gone\")\n"
                  "expect(m.getMeshNum(\"figure.txt\"), 1, \"the second stays\")\n"),
              "");
}

// The material setters and loadMaterial return 0 for success and -1 when the model, file, mesh or
// material isn't found. getMaterialVisible has no such error value: its 0 means hidden as well as
// no model.
TEST_F(SQModelObject, MaterialMethods)
{
    // These three bytes are enough for loadMaterial to return 0; the failing case further down
    // uses a file that doesn't exist.
    CModelFileWriter::save(dir / "cloth.mat", std::vector<uint8_t>{1, 2, 3});
    // An empty file name still finds the mesh in figure.bin, while "other" matches nothing.
    // Visibility is followed through the script: hidden by the setter, with "skin" unaffected,
    // shown again by the table's visible entry, and still 1 after clearMaterial and remake, which
    // return null.
    ASSERT_EQ(
        run("m <- SQModel(\"m\")\n"
            "expect(m.setMaterialVisible(\"\", \"body\", \"cloth\", 0), -1, \"no model\")\n"
            "expect(m.getMaterialVisible(\"\", \"body\", \"cloth\"), 0, \"no model\")\n"
            "expect(m.setMaterialTable(\"\", \"body\", \"cloth\", {}), -1, \"no model\")\n"
            "expect(m.setMaterialSampler(\"\", \"body\", \"cloth\", 0, 1, 1), -1, \"no model\")\n"
            "expect(m.loadMaterial(\"\", \"body\", \"cloth\", DIR + \"cloth.mat\"), -1, \"no model\")\n"
            "expect(m.loadModel(FIGURE), 0, \"load\")\n"
            "expect(m.setMaterialVisible(\"\", \"body\", \"cloth\", 0), 0, \"hide\")\n"
            "expect(m.getMaterialVisible(\"figure.bin\", \"body\", \"cloth\"), 0, \"hidden\")\n"
            "expect(m.getMaterialVisible(\"figure.bin\", \"body\", \"skin\"), 1, \"the other shows\")\n"
            "expect(m.setMaterialVisible(\"\", \"body\", \"hair\", 0), -1, \"no such material\")\n"
            "expect(m.setMaterialTable(\"\", \"body\", \"cloth\", { visible = true }), 0, \"table\")\n"
            "expect(m.getMaterialVisible(\"figure.bin\", \"body\", \"cloth\"), 1, \"shown by the table\")\n"
            "expect(m.setMaterialTable(\"\", \"body\", \"cloth\", null), -1, \"null table\")\n"
            "expect(m.setMaterialTexture(\"figure.bin\", \"body\", \"cloth\", 0, DIR + \"none.png\"), -1,"
            "  \"missing texture\")\n"
            "expect(m.setMaterialSampler(\"figure.bin\", \"body\", \"cloth\", 2, 1, 3), 0, \"sampler\")\n"
            "expect(m.setMaterialSampler(\"other\", \"body\", \"cloth\", 2, 1, 3), -1, \"other file\")\n"
            "expect(m.loadMaterial(\"\", \"body\", \"cloth\", DIR + \"cloth.mat\"), 0, \"material file\")\n"
            "expect(m.loadMaterial(\"\", \"body\", \"cloth\", DIR + \"none.mat\"), -1, \"missing file\")\n"
            "expect(m.setMaterialDiffuseColor(\"\", \"body\", \"cloth\", 1.0, 0.5, 0.0, 100), 0, "
            "\"colour\")\n"
            "expect(m.clearMaterial(), null, \"clearMaterial\")\n"
            "expect(m.remake(), null, \"remake\")\n"
            "expect(m.getMaterialVisible(\"figure.bin\", \"body\", \"cloth\"), 1, \"kept\")\n"),
        "");
}

TEST_F(SQModelObject, ArgumentsMustHaveTheirExactTypes)
{
    // The model is loaded so that a missing one can't be the reason for a failure below.
    ASSERT_EQ(run("m <- SQModel(\"m\")\nm.loadModel(FIGURE)\n"), "");
    // Each call has exactly one argument of the wrong type. Numbers aren't converted in either
    // direction: 1.0 is refused as a priority and the integer 1 as a colour part, while the last
    // colour argument must be an integer. A bool doesn't pass for 0 or 1 either.
    const char* calls[] = {
        "m.setPriority(1.0)",
        "m.setErase(\"1\")",
        "m.link(1)",
        "m.serialize(5)",
        "m.eraseMesh(0)",
        "m.setMeshVisible(\"\", \"body\", true)",
        "m.setMeshDrawToEnd(\"\", 1)",
        "m.setMaterialVisible(\"\", \"body\", \"cloth\", 1.0)",
        "m.getMaterialVisible(\"\", \"body\", 2)",
        "m.setMaterialTexture(\"\", \"body\", \"cloth\", \"0\", \"x.png\")",
        "m.setMaterialSampler(\"\", \"body\", \"cloth\", 2, 1, 3.0)",
        "m.setMaterialTable(1, \"body\", \"cloth\", {})",
        "m.loadMaterial(\"\", \"body\", \"cloth\", 4)",
        "m.setMaterialDiffuseColor(\"\", \"body\", \"cloth\", 1, 0.5, 0.0, 100)",
        "m.setMaterialDiffuseColor(\"\", \"body\", \"cloth\", 1.0, 0.5, 0.0, 100.0)",
    };
    // Compares the whole error text, so a call that fails for another reason is caught too.
    for (const char* call : calls) EXPECT_EQ(run(call), "Incorrect function argument") << call;
}

// The in operator looks a method up by name without calling it, so a missing one gives false and
// no error. The calls at the end show that the shared methods also work on a character.
TEST_F(SQModelObject, CharacterSharesAllButTheLinkAndTheMaterialTableMethods)
{
    ASSERT_EQ(
        run("c <- SQModelCharacter(\"c\")\n"
            "foreach (name in [\"link\", \"setMaterialTable\", \"setMaterialTexture\", "
            "\"setMaterialSampler\"])\n"
            "  expect(name in c, false, name)\n"
            "foreach (name in [\"setMeshVisible\", \"setMeshDrawToEnd\", \"eraseMesh\", \"loadMaterial\", "
            "\"setMaterialVisible\", \"getMaterialVisible\", \"setMaterialDiffuseColor\", \"clearMaterial\", "
            "\"remake\", \"serialize\", \"deserialize\"])\n"
            "  expect(name in c, true, name)\n"
            "expect(c.loadModel(FIGURE), 0, \"load\")\n"
            "expect(c.setMaterialVisible(\"\", \"body\", \"cloth\", 0), 0, \"hide\")\n"
            "expect(c.getMaterialVisible(\"figure.bin\", \"body\", \"cloth\"), 0, \"hidden\")\n"
            "c.eraseMesh(\"body\")\n"
            "expect(c.getMeshNum(\"\"), 0, \"erased\")\n"),
        "");
}

}  // namespace
