// Two rigid-body records and a joint record from arbitrary bytes (short
// input is padded with zeros), made into bodies and a joint of a real world
// under a model scale, written back, and simulated for a few frames: a
// damaged physics-setting file must neither crash nor reach undefined
// behaviour, and its values must never upset the simulation.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "App/CApp.h"
#include "ByteIO/CByteReader.h"
#include "CTestApp.h"
#include "Model/CModelFrame.h"
#include "Scene/CJoint.h"
#include "Scene/CRigidBody.h"
#include "Scene/SJointSetting.h"
#include "Scene/SRigidBodySetting.h"
#include "Vurne/IPhysicsWorld.h"

using namespace Vaskel;

namespace {

constexpr int kWorld = 1;
constexpr std::size_t kInputSize = 2 * SRigidBodySetting::kSize + SJointSetting::kSize + 1;

// One application, core and world for the whole run: making a world is
// costly, and every input takes out all it put in.
CApp& fuzzApp()
{
    static Harness::CTestApp* shared = [] {
        auto* made =
            new Harness::CTestApp(Harness::STestAppOptions().named("fuzz").withCore(Harness::ECore::Made));
        made->app->createPhysicsWorld(kWorld);
        return made;
    }();
    return *shared->app;
}

const Vurne::Vector3D kScales[] = {{1, 1, 1},     {2, 2, 2}, {2, 3, 1},
                                   {0.5f, 4, -1}, {0, 1, 1}, {1e-3f, 1e3f, 1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CApp& app = fuzzApp();
    std::vector<std::uint8_t> bytes(kInputSize, 0);
    std::memcpy(bytes.data(), data, std::min(size, kInputSize));
    ByteIO::CByteReader reader(bytes.data(), bytes.size());
    SRigidBodySetting recordA, recordB;
    SJointSetting jointRecord;
    recordA.read(reader);
    recordB.read(reader);
    jointRecord.read(reader);
    const Vurne::Vector3D scale = kScales[reader.u8() % std::size(kScales)];

    {
        auto* a = new CRigidBody(settingNameText(recordA.name));
        auto* b = new CRigidBody(settingNameText(recordB.name));
        a->createFromRecord(scale, recordA, kWorld);
        b->createFromRecord(scale, recordB, kWorld);
        a->attachJointFromRecord(b, scale, jointRecord);

        CModelFrame frame(settingNameText(recordA.frameName));
        SRigidBodySetting writtenBody;
        a->writeRecord(frame.rigidBodyFrame(), scale, writtenBody);
        if (CJoint* joint = a->getJoint(settingNameText(jointRecord.name))) {
            SJointSetting writtenJoint;
            joint->writeRecord(scale, writtenJoint);
            joint->release();
        }
        Vurne::IPhysicsWorld* world = app.getPhysicsWorld(kWorld);
        for (int step = 0; step < 4; ++step) {
            world->Step(0.016666668f);
            a->update();
        }
        world->Release();
        b->release();  // the joint still holds b's body
        a->release();
    }
    return 0;
}
