// SQBone over a small frame tree of a model object: which objects create
// accepts, the bone's position, Euler angles and axes (with a mirrored
// basis), its child names from the model's frame tree, and the queries
// before a bone was found.
#include <gtest/gtest.h>

#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Model/SQBone.h"
#include "Model/SQModel.h"
#include "SceneTestApp.h"
#include "Vurne/Matrix4x4.h"

namespace {

using Vurne::Matrix4x4;

// A model script object whose engine model is given by the test.
class CLoadedModel final : public Vaskel::Squirrel::SQModel {
public:
    // Stores the pointer without taking a reference, so the model must be kept alive from outside;
    // the fixture releases it last.
    CLoadedModel(const std::string& name, Vaskel::CModelBase* model) : SQModel(name), model(model) {}
    Vaskel::CTaskObject* getEngineObject() override { return model; }
    Vaskel::CModelBase* model;
};

// Both helpers report by throwing: a count of 3 where 2 is wanted throws "count: got 3, wanted 2".
// The tests expect run to return an empty string when nothing was thrown.
const char* const kPrelude =
    "function expect(actual, wanted, what) {\n"
    "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n"
    "function near(actual, wanted, what) {\n"
    "  if (fabs(actual - wanted) > 0.001) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n";

class BoneTest : public testing::Test {
protected:
    // The tree is hips with the children spine and leg, and mirrored below leg. Spine and mirrored
    // get their world matrices directly, not worked out from the parents, so the tests can expect
    // the numbers given here.
    BoneTest()
    {
        model = new Vaskel::CModelBase("body");
        auto* hips = new Vaskel::CModelFrame("hips");
        auto* spine = new Vaskel::CModelFrame("spine", hips);
        auto* leg = new Vaskel::CModelFrame("leg", hips);
        auto* mirrored = new Vaskel::CModelFrame("mirrored", leg);
        Matrix4x4 world = Matrix4x4::RotationZXY(10.0f, 20.0f, 30.0f);
        world *= Matrix4x4::Translation(1.0f, 2.0f, 3.0f);
        spine->setWorldMatrix(world);
        Matrix4x4 flipped = world;
        // Negating one axis mirrors the basis while position and up stay those of spine, so a bone
        // on this frame must report spine's angles and axes once the mirroring is undone.
        flipped.SetFront(world.GetFront() * -1.0f);
        mirrored->setWorldMatrix(flipped);
        for (Vaskel::CModelFrame* frame : {hips, spine, leg, mirrored}) {
            model->addFrame(frame);
            // Drops the creating reference once the model has the frame; the tests reach the
            // frames by name through the model.
            frame->release();
        }
        loaded = new CLoadedModel("model", model);
        empty = new Vaskel::Squirrel::SQModel("empty");
    }
    ~BoneTest() override
    {
        // The script host goes before the models that its bones were created on. The pointer is
        // cleared because testApp, a member, is destroyed after this body and must not find a
        // released host.
        if (testApp.app->scriptHost) {
            testApp.app->scriptHost->release();
            testApp.app->scriptHost = nullptr;
        }
        loaded->release();
        empty->release();
        model->release();
    }
    std::string run(const std::string& source) { return testApp.run(std::string(kPrelude) + source); }

    SceneTestApp testApp;
    Vaskel::CModelBase* model = nullptr;
    CLoadedModel* loaded = nullptr;
    Vaskel::Squirrel::SQModel* empty = nullptr;
};

// The 7.0 in SQMATH_RET_1 is a marker that survives only if the getters write nothing without a
// bone. Its second use, after the failed create for "tail", shows that a failed create also gives
// up the bone held before. An argument of the wrong type throws instead of returning -1.
TEST_F(BoneTest, CreateAcceptsOnlyModelsWithAnEngineModel)
{
    ASSERT_EQ(
        run("b <- SQBone(\"b\"); n <- SQNull3D(\"node\")\n"
            "expect(b.create(\"\", \"spine\"), -1, \"no model name\")\n"
            "expect(b.create(\"nobody\", \"spine\"), -1, \"unknown object\")\n"
            "expect(b.create(\"node\", \"spine\"), -1, \"not a model\")\n"
            "expect(b.create(\"empty\", \"spine\"), -1, \"no engine model\")\n"
            "expect(b.create(\"model\", \"Spine\"), -1, \"letter case counts\")\n"
            "SQMATH_RET_1 = 7.0; b.getPosition(); b.getRotate(); b.getFront()\n"
            "expect(SQMATH_RET_1, 7.0, \"no bone: nothing written\")\n"
            "expect(b.getChildNum(), 0, \"no children\"); expect(b.getChildName(0), \"\", \"no name\")\n"
            "expect(b.attachRigidBody(\"node\", 0, 0, 0), -1, \"no bone to attach to\")\n"
            "expect(b.create(\"model\", \"spine\"), 0, \"found\")\n"
            "expect(b.attachRigidBody(\"node\", 1, 2, 3), 0, \"an existing object\")\n"
            "expect(b.attachRigidBody(\"\", 1, 2, 3), -1, \"no body name\")\n"
            "expect(b.attachRigidBody(\"nobody\", 1, 2, 3), -1, \"unknown body\")\n"
            "expect(b.create(\"model\", \"tail\"), -1, \"no such bone\")\n"
            "SQMATH_RET_1 = 7.0; b.getPosition(); expect(SQMATH_RET_1, 7.0, \"the old bone is gone\")\n"
            "local failed = \"\"; try { b.create(\"model\", 3) } catch (e) { failed = e }\n"
            "expect(failed, \"Incorrect function argument\", \"an integer bone name\")\n"),
        "");
}

// SQMATH_RET_4 starts at 9.0 so that the 0.0 found afterwards must have been written by
// getPosition.
TEST_F(BoneTest, PositionAnglesAndAxes)
{
    ASSERT_EQ(
        run("b <- SQBone(\"b\"); b.create(\"model\", \"spine\")\n"
            "SQMATH_RET_4 = 9.0; b.getPosition(); expect(SQMATH_RET_1, 1.0, \"x\")\n"
            "expect(SQMATH_RET_3, 3.0, \"z\"); expect(SQMATH_RET_4, 0.0, \"fourth\")\n"
            "b.getRotate(); near(SQMATH_RET_1, 10.0, \"x angle\"); near(SQMATH_RET_2, 20.0, \"y angle\")\n"
            "near(SQMATH_RET_3, 30.0, \"z angle\")\n"
            "b.getFront(); ::front <- [SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3]\n"
            "m <- SQBone(\"m\"); m.create(\"model\", \"mirrored\")\n"
            "m.getRotate(); near(SQMATH_RET_1, 10.0, \"un-mirrored x\"); near(SQMATH_RET_2, 20.0, \"y\")\n"
            "near(SQMATH_RET_3, 30.0, \"z\")\n"
            "m.getFront(); foreach (i, v in [SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3]) near(v, ::front[i], "
            "\"front reversed back\")\n"
            "m.getUp(); ::up <- SQMATH_RET_2; b.getUp(); near(::up, SQMATH_RET_2, \"up unchanged\")\n"),
        "");
    // The script's last getter was b.getUp(), so the return globals still hold the up axis of
    // spine.
    const Matrix4x4 rotation = Matrix4x4::RotationZXY(10.0f, 20.0f, 30.0f);
    EXPECT_NEAR(testApp.ret(0), rotation.GetUp().x, 1e-5f);
}

// Only direct children count: hips has spine and leg, but not mirrored, which hangs below leg.
// Indexes 2 and -1 lie just outside the range and give an empty name.
TEST_F(BoneTest, ChildNamesComeFromTheModelTree)
{
    ASSERT_EQ(run("b <- SQBone(\"b\"); b.create(\"model\", \"hips\"); expect(b.getChildNum(), 2, \"count\")\n"
                  "foreach (index, name in {[0] = \"spine\", [1] = \"leg\", [2] = \"\", [-1] = \"\"})\n"
                  "  expect(b.getChildName(index), name, \"child \" + index)\n"),
              "");
}

}  // namespace
