// Loading model files by path: CModel's load and the SQModel methods that
// read back the meshes and materials of a loaded model.
#include <gtest/gtest.h>

#include <fstream>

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

// Writes small model and motion files into a temporary directory, loads them through CModel
// directly or through SQModel in Squirrel scripts, and compares return codes and read-back values.
// The fixture installs a plain file system and creates the files before each test body runs. A
// script given to run yields an empty string when it succeeds, so the tests compare with "" and a
// failed expect throws. Objects that scripts store with <- stay alive between run calls of one
// test, so later scripts and the C++ checks work on the same models.
class ModelScriptTest : public testing::Test {
protected:
    // The body needs both members: testApp is declared first and so is ready before the directory
    // is made.
    ModelScriptTest() : dir(TestPaths::makeTempDir("models"))
    {
        testApp.app->fileSystem = Vurne::CreatePlainFileSystem();
        std::filesystem::create_directories(dir / "chara");
        CModelFileWriter::save(dir / "chara" / "figure.bin",
                               CModelFileWriter::binaryModel(ModelTest::figure()));
        CModelFileWriter::save(dir / "chara" / "figure.txt",
                               CModelFileWriter::textModel(ModelTest::figure()));
        // The second dot in this name lets the tests tell a cut at the first dot from a cut at the
        // last one.
        CModelFileWriter::save(dir / "chara" / "a.b.bin", CModelFileWriter::binaryModel(ModelTest::figure()));
        // Frames, then a text mesh whose normals do not match: the load fails after the frames.
        ModelFixture::SModel broken = ModelTest::figure();
        broken.meshes[0].normals.pop_back();
        CModelFileWriter::save(dir / "chara" / "broken.txt", CModelFileWriter::textModel(broken));
        CModelFileWriter::save(dir / "chara" / "idle.anm",
                               CModelFileWriter::binaryMotions(
                                   {{"idle", 30, 4, {{0, "body", std::nullopt}}, {}, true, std::nullopt}}));
    }
    ~ModelScriptTest() override
    {
        // The script host goes first, while the application and its file system still exist. Its
        // pointer is cleared because testApp is destroyed only after this body and must not meet a
        // host that was already released.
        if (testApp.app->scriptHost) {
            testApp.app->scriptHost->release();
            testApp.app->scriptHost = nullptr;
        }
        // The constructor created this file system, so the fixture gives its reference back here
        // before testApp is destroyed.
        Vurne::SafeRelease(testApp.app->fileSystem);
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / "chara" / name).string(); }
    // Puts expect in front of the script, which shifts line numbers in script errors down by
    // three. The comparison uses !=, under which the integer 1 and the float 1.0 count as equal,
    // so expect does not check types.
    std::string run(const std::string& source)
    {
        return testApp.run(
            "function expect(actual, wanted, what) {\n"
            "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
            "}\n" +
            source);
    }

    SceneTestApp testApp;
    std::filesystem::path dir;
};

TEST_F(ModelScriptTest, LoadNamesTheModelAfterItsFileAndKeepsWhatAFailedLoadRead)
{
    // Models are reference counted: the test owns the reference from new and ends it with release,
    // not delete.
    auto* model = new CModel("model");
    EXPECT_EQ(model->load(path("a.b.bin")), 0);
    EXPECT_EQ(model->getModelName(), "a.b.bin");
    // Each mesh remembers the file it came from; the scripts below select meshes by this name.
    EXPECT_EQ(model->getMeshes().at(0).sourceName, "a.b.bin");
    // With true, everything from the first dot on is dropped, so "a.b.bin" gives "a" and not
    // "a.b". With false the extension stays, and the next check shows that a backslash separates
    // directories as well.
    EXPECT_EQ(getFileBaseName(path("a.b.bin"), true), "a");
    EXPECT_EQ(getFileBaseName("chara\\x.y", false), "x.y");
    EXPECT_EQ(model->load(path("missing.bin")), -1);

    auto* broken = new CModel("broken");
    // The load returns -1 but does not roll back: the five frames read before the bad mesh stay,
    // while the mesh itself is not added.
    EXPECT_EQ(broken->load(path("broken.txt")), -1);
    EXPECT_EQ(broken->getFrames().size(), 5u);
    EXPECT_TRUE(broken->getMeshes().empty());
    broken->release();
    model->release();
}

TEST_F(ModelScriptTest, ScriptsReadMeshesAndMaterialsBack)
{
    // The script takes one object from having no model to holding the meshes of two files. An
    // empty source name matches meshes of every file when counting or naming them, but
    // getMeshVisible answers 0 for it. loadEmotion needs a loaded model and adds to it: the count
    // goes from 1 to 2, and the index given with a file name counts within that file, so the
    // second file's mesh is again number 0.
    ASSERT_EQ(run("m <- SQModel(\"fig\")\n"
                  "expect(m.getMeshNum(\"\"), 0, \"no model yet\")\n"
                  "expect(m.getMeshName(\"\", 0), null, \"no model yet\")\n"
                  "expect(m.loadEmotion(\"" +
                  path("figure.txt") +
                  "\"), -1, \"emotion before a model\")\n"
                  "expect(m.loadModel(\"" +
                  path("figure.bin") +
                  "\"), 0, \"loadModel\")\n"
                  "expect(m.getMeshNum(\"\"), 1, \"all meshes\")\n"
                  "expect(m.getMeshNum(\"figure.bin\"), 1, \"meshes of the file\")\n"
                  "expect(m.getMeshNum(\"other\"), 0, \"meshes of another file\")\n"
                  "expect(m.getMeshName(\"\", 0), \"body\", \"mesh 0\")\n"
                  "expect(m.getMeshName(\"\", 1), null, \"mesh past the list\")\n"
                  "expect(m.getMeshName(\"figure.bin\", 0), \"body\", \"mesh 0 of the file\")\n"
                  "expect(m.getModelName(\"body\"), \"body\", \"model name\")\n"
                  "expect(m.getModelName(\"Body\"), null, \"letter case counts\")\n"
                  "expect(m.getModelName(\"\"), null, \"empty name\")\n"
                  "expect(m.getMeshVisible(\"figure.bin\", \"body\"), 1, \"visible\")\n"
                  "expect(m.getMeshVisible(\"\", \"body\"), 0, \"visible needs a source\")\n"
                  "expect(m.getMaterialNum(\"\", \"body\"), 2, \"materials\")\n"
                  "expect(m.getMaterialNum(\"other\", \"body\"), 0, \"materials of another file\")\n"
                  "expect(m.getMaterialName(\"figure.bin\", \"body\", 1), \"cloth\", \"material 1\")\n"
                  "expect(m.getMaterialName(\"\", \"body\", 2), null, \"material past the list\")\n"
                  "expect(m.loadMesh(\"x\"), 0, \"loadMesh\")\n"
                  "expect(m.loadEmotion(\"" +
                  path("figure.txt") +
                  "\"), 0, \"loadEmotion\")\n"
                  "expect(m.getMeshNum(\"\"), 2, \"meshes of both files\")\n"
                  "expect(m.getMeshName(\"figure.txt\", 0), \"body\", \"mesh of the second file\")\n"
                  "expect(m.loadEmotion(\"" +
                  path("missing.txt") +
                  "\"), -1, \"missing emotion\")\n"
                  "b <- SQBone(\"b\")\n"
                  "expect(b.create(\"fig\", \"body\"), 0, \"a bone of the loaded model\")\n"
                  "expect(b.getChildName(0), \"head\", \"its first child\")\n"),
              "");
    // The script object is found in the task by the name given to its constructor, "fig", not by
    // the script variable m.
    auto* object = dynamic_cast<Squirrel::SQModel*>(testApp.task->findObject("fig"));
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->getModel(), nullptr);
    EXPECT_EQ(object->getModel()->getParent(), testApp.task)
        << "the engine model is the node in the frame tree";
    // The script object stays outside the frame tree even though it reports itself as a 3D object;
    // only its engine model has the task as parent.
    EXPECT_EQ(object->getParent(), nullptr);
    EXPECT_TRUE(object->is3DObject());

    // The model held two meshes before this call, so a count of 0 shows that the old model is
    // given up even when the new file cannot be read.
    ASSERT_EQ(run("expect(m.loadModel(\"" + path("missing.bin") +
                  "\"), -1, \"missing model\")\n"
                  "expect(m.getMeshNum(\"\"), 0, \"a failed load leaves a new, empty model\")\n"),
              "");
}

TEST_F(ModelScriptTest, ClonesShareTheModelAndStepItOnceAFrame)
{
    testApp.app->setFrameTime(1.0f, 16.0f);
    // The object lone is the yardstick: it has its own model with the same move and is stepped
    // once per update. If m and its clone n both stepped their shared model, the shared timer
    // would run twice as fast as lone's. The duration of 1000 is far longer than the few updates,
    // so no timer reaches its end and hides a difference.
    ASSERT_EQ(run("m <- SQModel(\"m\"); m.loadModel(\"" + path("figure.bin") +
                  "\"); m.move(100.0, 0.0, 0.0, 1000, 0)\n"
                  "lone <- SQModel(\"lone\"); lone.loadModel(\"" +
                  path("figure.bin") +
                  "\"); lone.move(100.0, 0.0, 0.0, 1000, 0)\n"
                  "n <- clone m\n"
                  "expect(n.getMeshNum(\"\"), 1, \"the clone's meshes\")\n"
                  "expect(n.getMeshName(\"\", 0), \"body\", \"the clone's mesh\")\n"
                  "expect(n.getErase(), 0, \"the clone's erase flag\")\n"),
              "");
    for (int f = 0; f < 3; ++f) testApp.task->updateObjects();
    // Dropping m leaves the clone as the only script object on the shared model. The next update
    // then shows that stepping did not depend on the original.
    ASSERT_EQ(run("expect(n.getMoveTimer(), lone.getMoveTimer(), \"one step a frame\")\n"
                  "expect(m.getMoveTimer(), lone.getMoveTimer(), \"the same model\")\n"
                  "m = null; collectgarbage()\n"),
              "");
    testApp.task->updateObjects();
    EXPECT_EQ(run("expect(n.getMoveTimer(), lone.getMoveTimer(), \"the clone steps it alone\")\n"
                  "local c = clone SQModel(\"empty\")\n"
                  "expect(c.getMeshNum(\"\"), 0, \"a clone without a model\")\n"),
              "");
}

TEST_F(ModelScriptTest, StoppedMotionIsNeverOver)
{
    testApp.app->setFrameTime(1.0f, 16.0f);
    // The speed is set to 0 before setMotion, so the motion is paused from its first update.
    ASSERT_EQ(run("m <- SQModel(\"m\"); m.loadModel(\"" + path("figure.bin") + "\"); expect(m.loadMotion(\"" +
                  path("idle.anm") +
                  "\"), 0, \"motion\")\n"
                  "m.setMotionSpeed(\"idle\", 0); m.setMotion(\"idle\")\n"),
              "");
    for (int f = 0; f < 10; ++f) testApp.task->updateObjects();
    // Only the speed changes here. setMotion is not called again, so the paused motion itself has
    // to go on and reach its end.
    EXPECT_EQ(run("expect(m.isMotionOver(0), 0, \"a paused motion\")\n"
                  "m.setMotionSpeed(\"idle\", 30)\n"),
              "");
    for (int f = 0; f < 20; ++f) testApp.task->updateObjects();
    EXPECT_EQ(run("expect(m.isMotionOver(0), 1, \"played through at speed 30\")\n"), "");
}

// Loads that read nothing answer the failure value like the other loads.
TEST_F(ModelScriptTest, LoadsThatReadNothingFail)
{
    // Each temporary stream creates its file and closes it at the end of the statement. The files
    // exist with zero bytes, so these loads fail on the content and not on opening, unlike the
    // missing files.
    std::ofstream(path("empty.bin"));
    std::ofstream(path("empty.txt"));
    // The good loadModel near the end matters: without it the last loadMotion would fail for want
    // of a model, as the first one does, and would say nothing about the missing file.
    ASSERT_EQ(run("m <- SQModel(\"fig\")\n"
                  "expect(m.loadMotion(\"" +
                  path("figure.bin") +
                  "\"), -1, \"a motion before a model\")\n"
                  "expect(m.loadModel(\"" +
                  path("empty.bin") +
                  "\"), -1, \"an empty model file\")\n"
                  "expect(m.loadModel(\"" +
                  path("empty.txt") +
                  "\"), -1, \"an empty text model file\")\n"
                  "expect(m.loadModel(\"" +
                  path("figure.bin") +
                  "\"), 0, \"a model\")\n"
                  "expect(m.loadMotion(\"" +
                  path("missing.bin") + "\"), -1, \"a missing motion file\")\n"),
              "");
}

}  // namespace
