// SQCamera: the apply step in both modes, paths and timelines, the shake,
// the scene hand-over, and its save record (round trips and damaged records).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "App/CFile.h"
#include "Scene/SQCamera.h"
#include "SceneTestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Tween/CEffectShake.h"
#include "Vurne/ICamera.h"

namespace {

using Vaskel::CFile;
using Vaskel::Squirrel::SQCamera;
using Vurne::Vector3D;

// A mismatch throws, which ends the script at the first failing check; the text names the check,
// the value found and the value wanted. near is for computed floats and allows a difference of
// 0.001.
const char* const kPrelude =
    "function expect(actual, wanted, what) {\n"
    "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n"
    "function near(actual, wanted, what) {\n"
    "  if (fabs(actual - wanted) > 0.001) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n";

class CameraTest : public testing::Test {
protected:
    SceneTestApp testApp;
};

// Each apply adds half of the delta to the position, and the script calls themselves apply. With a
// delta of 1.0, z is 0.5 after moveDelta and 1.0 after lookAt. In free mode the look-at point is
// put one unit ahead of the camera, hence z 2.0 and not the 5.0 that was passed in.
TEST_F(CameraTest, FreeModeMovesHalfTheDeltaPerApply)
{
    // The screen size follows from the 90 degree field of view and the aspect of 2.0: at distance
    // 10 the height is 2 * 10 * tan(45) = 20 and the width 40.
    ASSERT_EQ(
        testApp.run(
            std::string(kPrelude) +
            "c <- SQCamera(\"c\"); c.create(90.0, 2.0, 1.0, 1000.0)\n"
            "c.moveDelta(0.0, 0.0, 1.0); c.getMove(); near(SQMATH_RET_3, 0.5, \"the call applies\")\n"
            "c.lookAt(5.0, 5.0, 5.0); c.getMove(); near(SQMATH_RET_3, 1.0, \"lookAt applies\")\n"
            "c.getLookAt(); near(SQMATH_RET_3, 2.0, \"free mode overwrites the look-at point\")\n"
            "c.calcScreenSize(10.0); near(SQMATH_RET_1, 40.0, \"width\"); near(SQMATH_RET_2, 20.0, \"h\")\n"
            "c.calcScreenSize(0.0); expect(SQMATH_RET_1, 0.0, \"w0\"); expect(SQMATH_RET_4, 0.0, \"r4\")\n"
            "c.setFixedLookAt(2); expect(c.isFixedLookAt(), 2, \"stored as given\")\n"),
        "");
    auto* camera = dynamic_cast<SQCamera*>(testApp.task->findObject("c"));
    ASSERT_NE(camera, nullptr);
    // The script left the mode at 2, so free mode is set again before the movement is measured.
    camera->setFixedLookAt(0);
    // The old delta is cleared before rotate and move3D, since a call that applies would otherwise
    // add half of it again. After the two calls the camera stands at zero with no turn, and z
    // counts only the applies that follow.
    camera->moveDelta = {};
    camera->rotate(0, 0, 0, 0, 0);
    camera->move3D(0, 0, 0, 0, 0);
    // Three applies of 0.5 make the expected 1.5: one from the setter, and the two that a frame
    // makes in prepareRender and update.
    camera->setMoveDelta(0, 0, 1);  // +0.5
    camera->prepareRender();        // +0.5
    camera->update();               // +0.5
    EXPECT_NEAR(camera->position.m_scaledValue.z, 1.5f, 1e-5f)
        << "a frame of two applies moves by the whole delta";
}

// Without create the lens values are still zero, and lookAt hands them to the engine camera as
// they are instead of putting in defaults.
TEST_F(CameraTest, NeverCreatedCameraHandsOverZeros)
{
    ASSERT_EQ(testApp.run("c <- SQCamera(\"c\"); c.lookAt(1.0, 2.0, 3.0)"), "");
    auto* camera = dynamic_cast<SQCamera*>(testApp.task->findObject("c"));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->camera->GetFov(), 0.0f);
    EXPECT_EQ(camera->camera->GetNear(), 0.0f);
}

// From (0, 0, -10) to (10, 0, 0) the direction is (10, 0, 10), a turn of 45 degrees about y. Back
// in free mode the angles must be the ones that fixed mode arrived at, not the ones from before.
TEST_F(CameraTest, LeavingFixedModeKeepsTheOrientation)
{
    ASSERT_EQ(
        testApp.run("c <- SQCamera(\"c\"); c.create(60.0, 1.0, 1.0, 100.0); c.move3D(0.0, 0.0, -10.0, 0, 0)\n"
                    "c.setFixedLookAt(1); c.lookAt(10.0, 0.0, 0.0); c.setFixedLookAt(0); c.getRotate()"),
        "");
    EXPECT_NEAR(testApp.ret(0), 0.0f, 1e-3f);
    EXPECT_NEAR(testApp.ret(1), 45.0f, 1e-3f) << "turned right towards (10, 0, 0)";
    auto* camera = dynamic_cast<SQCamera*>(testApp.task->findObject("c"));
    // The angles alone could be right while the engine camera looks elsewhere, so its own look-at
    // is checked too: the x part of a unit vector turned by 45 degrees is sqrt(0.5).
    Vector3D eye, target, up;
    camera->camera->GetLookAt(&eye, &target, &up);
    Vector3D forward = target - eye;
    EXPECT_NEAR(forward.Normalize().x, std::sqrt(0.5f), 1e-4f) << "free mode looks the same way";
}

// The four path points lie evenly on z, so half the time gives 0.375 * 10 + 0.375 * 20 + 0.125 *
// 30 = 15. A seek moves only a path that is still running, and a timeline seek past the end (2000
// of 1000) stops at the last key. Key tables accept integers, and a string in place of a number
// does not throw, but the field of view must be a float.
TEST_F(CameraTest, PathsTimelinesAndSeeks)
{
    ASSERT_EQ(
        testApp.run(
            std::string(kPrelude) +
            "c <- SQCamera(\"c\"); c.create(60.0, 1.0, 1.0, 100.0); c.move3D(1.0, 2.0, 3.0, 0, 0)\n"
            "c.beginTimeline(1000, 0); c.getMove(); expect(SQMATH_RET_1, 1.0, \"no keys: unchanged\")\n"
            "expect(c.getFov(), 60.0, \"fov unchanged\")\n"
            "c.setBezier3D(0.0, 0.0, 0.0); c.setBezier3D(0.0, 0.0, 10.0); c.setBezier3D(0.0, 0.0, 20.0)\n"
            "c.setBezier3D(0.0, 0.0, 30.0); c.beginBezier(1000, 0); expect(c.isMoving(), 1, \"path\")\n"
            "c.setBezierTimer(500.0); c.getMove(); near(SQMATH_RET_3, 15.0, \"half way\")\n"
            "expect(c.isRotating(), 0, \"a path does not rotate\")\n"
            "c.move3D(0.0, 0.0, 0.0, 0, 0); expect(c.isMoving(), 0, \"move3D ends the path\")\n"
            "c.setBezierTimer(200.0); c.getMove(); expect(SQMATH_RET_3, 0.0, \"no restart by a seek\")\n"
            "c.setTimeline({x = 0, y = 0, z = 0}, {x = 0.0, y = 0.0, z = 0.0}, 30.0, 0, 1.0)\n"
            "c.setTimeline({x = 0.0, y = 0.0, z = 40}, {y = 90, z = \"no\"}, 90.0, 60, 1.0)\n"
            "c.beginTimeline(1000, 0); c.setTimelineTimer(2000.0); c.getMove()\n"
            "near(SQMATH_RET_3, 40.0, \"clamped to the end\"); c.getRotate(); near(SQMATH_RET_2, 90.0, "
            "\"r\")\n"
            "near(c.getFov(), 90.0, \"fov\")\n"
            "local failed = false; try { c.setTimeline({}, {}, 30, 0, 1.0) } catch (e) { failed = e }\n"
            "expect(failed, \"Incorrect function argument\", \"integer fov\")\n"),
        "");
}

// The two amplitudes do not come as arguments: shake reads the start from the SQMATH_V3_1 globals
// and the end from SQMATH_V3_2, so a script must fill both before the call.
TEST_F(CameraTest, ShakeReadsTheMathGlobalsAndEnds)
{
    ASSERT_EQ(testApp.run("c <- SQCamera(\"c\"); c.create(60.0, 1.0, 1.0, 100.0)\n"
                          "SQMATH_V3_1_X = 4.0; SQMATH_V3_2_X = 2.0; c.shake(100, 0, 300, 0, 0)"),
              "");
    auto* camera = dynamic_cast<SQCamera*>(testApp.task->findObject("c"));
    ASSERT_NE(camera->shakeEffect, nullptr);
    EXPECT_EQ(camera->shakeEffect->getAmplitudeTween().m_start.x, 4.0f);
    EXPECT_EQ(camera->shakeEffect->getAmplitudeTween().m_end.x, 2.0f);
    camera->setShakeTimer(1000.0f);
    EXPECT_EQ(camera->getShakeTimer(), 300.0f) << "clamped to the duration";
    // Two updates are needed, because the one in which the shake finishes leaves the effect in
    // place. Without an effect the timer reads 0.
    camera->update();
    camera->update();
    EXPECT_EQ(camera->shakeEffect, nullptr) << "a finished shake is dropped at the next update";
    EXPECT_EQ(camera->getShakeTimer(), 0.0f);
}

// The same call is made before and after the scene exists. The object c is a script global and
// lives on between the two runs.
TEST_F(CameraTest, SceneCameraOnlyInsideTheTask)
{
    ASSERT_EQ(testApp.run("c <- SQCamera(\"c\"); c.setSceneCamera()"), "")
        << "no default target yet: nothing";
    Vaskel::CScene* scene = testApp.scene();
    ASSERT_EQ(testApp.run("c.setSceneCamera()"), "");
    auto* camera = dynamic_cast<SQCamera*>(testApp.task->findObject("c"));
    EXPECT_EQ(scene->camera, camera->camera);
    // One reference belongs to the SQCamera and one to the scene.
    EXPECT_EQ(camera->camera->GetRefCount(), 2);
}

// The save record on real files.
class CameraRecordTest : public testing::Test {
protected:
    CameraRecordTest() : folder(TestPaths::makeTempDir("camera-record")) {}

    // Returns the record's bytes without the four lead bytes, and what writeRecord returned
    // through result.
    std::vector<uint8_t> save(SQCamera& camera, int* result)
    {
        const std::string path = (folder / "save.bin").string();
        {
            // The inner block ends the CFile's life before the bytes are read back from disk.
            CFile file;
            file.open(path, 0, 1, 0);
            const uint8_t lead[4] = {1, 2, 3, 4};  // the record need not start at 0
            file.write(lead, 4);
            *result = camera.writeRecord(file);
        }
        const std::vector<uint8_t> bytes = TestFiles::readBytes(path);
        return {bytes.begin() + 4, bytes.end()};
    }
    // Loads bytes placed at position 4, followed by a marker; the result and
    // where the stream stood afterwards.
    int load(SQCamera& camera, const std::vector<uint8_t>& record, uint32_t* position, bool withMarker = true)
    {
        const std::string path = (folder / "load.bin").string();
        {
            std::ofstream out(path, std::ios::binary);
            out.write("\1\2\3\4", 4);
            out.write(reinterpret_cast<const char*>(record.data()),
                      static_cast<std::streamsize>(record.size()));
            // The marker stands for data that follows in a real save: with it there, a reader that
            // runs past the record still finds bytes, and only the position gives it away.
            if (withMarker) out.write("MARK", 4);
        }
        CFile file(path);
        file.seekStart(4);
        const int result = camera.readRecord(file);
        *position = file.getPosition();
        return result;
    }

    SceneTestApp testApp;
    std::filesystem::path folder;
};

// The header is three 32-bit words: the end position, a check word and the shake kind. A second
// check word follows when there is a shake, which makes 16 bytes instead of 12. Since the record
// starts at position 4, one without a shake has the end word 4 + 12 = 16.
TEST_F(CameraRecordTest, RoundTrips)
{
    struct SCase {
        const char* name;
        int shakeKind;  // 0 none
        size_t headerBytes;
    };
    const SCase cases[] = {{"without_shake", 0, 12}, {"shake", 1, 16}, {"random_shake", 2, 16}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQCamera saved("saved");
        if (c.shakeKind == 1) saved.shake(100, 0, 1000, 0, 0);
        if (c.shakeKind == 2) saved.randomShake(100, 0, 1000, 0, 0);
        // The timer is moved off its start, so that reading 250 after the load proves it was
        // restored.
        if (saved.shakeEffect) saved.setShakeTimer(250.0f);
        int result = 0;
        const std::vector<uint8_t> record = save(saved, &result);
        EXPECT_EQ(result, 1);
        if (c.shakeKind == 0) {
            EXPECT_EQ(record.size(), 12u);
        }
        ASSERT_GE(record.size(), c.headerBytes);
        uint32_t end = 0, kind = 0;
        std::memcpy(&end, record.data(), 4);
        std::memcpy(&kind, record.data() + 8, 4);
        EXPECT_EQ(end, 4 + record.size()) << "the end word is an absolute position";
        EXPECT_EQ(kind, static_cast<uint32_t>(c.shakeKind));

        SQCamera loaded("loaded");
        // The target already shakes, so the load has to take that effect away even when the record
        // holds none.
        loaded.shake(50, 0, 50, 0, 0);  // replaced by the load
        uint32_t position = 0;
        EXPECT_EQ(load(loaded, record, &position), 1);
        EXPECT_EQ(position, end);
        if (c.shakeKind == 0) {
            EXPECT_EQ(loaded.shakeEffect, nullptr);
        } else {
            ASSERT_NE(loaded.shakeEffect, nullptr);
            EXPECT_EQ(loaded.shakeEffect->m_kind, c.shakeKind);
            EXPECT_EQ(loaded.getShakeTimer(), 250.0f);
        }
    }
}

// A damaged record must return 0 and still leave the stream at its end, so that whatever follows
// in the save can be read. This works as long as the end word itself is intact.
TEST_F(CameraRecordTest, DamagedRecordsFailAtTheRecordsEnd)
{
    SQCamera shaking("shaking");
    shaking.shake(100, 0, 1000, 0, 0);
    int result = 0;
    const std::vector<uint8_t> good = save(shaking, &result);
    ASSERT_EQ(result, 1);
    const uint32_t end = static_cast<uint32_t>(4 + good.size());
    // Copies the good record and overwrites one 32-bit word at a byte offset: 0 is the end word, 4
    // and 12 are the check words, and 20 lies inside the shake's own data.
    auto patched = [&good](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    struct SCase {
        const char* name;
        std::vector<uint8_t> record;
        uint32_t position;  // where the stream must stand afterwards
    };
    // An end word of 2 points before the record's start at 4, so it is not followed. The stream
    // stays right behind that word, at 4 + 4 = 8.
    const std::vector<SCase> cases = {
        {"wrong_first_check_word", patched(4, 99), end},
        {"wrong_shake_check_word", patched(12, 0), end},
        {"broken_shake_record", patched(20, 0xFFFF), end},
        {"broken_last_shake_field", patched(good.size() - 8, 0), end},
        {"end_word_before_the_record", patched(0, 2), 8},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SQCamera loaded("loaded");
        uint32_t position = 0;
        EXPECT_EQ(load(loaded, c.record, &position), 0);
        EXPECT_EQ(position, c.position);
        // Depending on where reading stopped there may be no effect or a half-filled one, but it
        // must not be active.
        EXPECT_TRUE(loaded.shakeEffect == nullptr || !loaded.shakeEffect->isActive());
        loaded.update();
        EXPECT_EQ(loaded.shakeEffect, nullptr) << "a half-read shake is released by the next update";
    }
    // Cuts the record at each length from 0 to one byte short. No marker is written here, since
    // its bytes would be read as the missing ones.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        SQCamera loaded("loaded");
        uint32_t position = 0;
        EXPECT_EQ(
            load(loaded, {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}, &position, false),
            0);
    }
}

// A kind other than 1 or 2 is no damage: the load succeeds, restores no shake and drops the one
// that was running. The record is tried with the shake's bytes still behind the header and with
// the header alone; both times the end word decides where the stream goes on.
TEST_F(CameraRecordTest, OtherShakeKindsRestoreNoShake)
{
    SQCamera shaking("shaking");
    shaking.shake(100, 0, 1000, 0, 0);
    int result = 0;
    std::vector<uint8_t> withShake = save(shaking, &result);
    ASSERT_EQ(result, 1);
    const uint32_t kinds[] = {3, 0xFFFFFFFFu};
    for (uint32_t kind : kinds) {
        SCOPED_TRACE(kind);
        std::memcpy(withShake.data() + 8, &kind, 4);
        std::vector<uint8_t> bare(withShake.begin(), withShake.begin() + 12);
        for (const std::vector<uint8_t>* record : {&withShake, &bare}) {
            std::vector<uint8_t> bytes = *record;
            const uint32_t end = static_cast<uint32_t>(4 + bytes.size());
            // The end word must match the new length: the bare record ends at 4 + 12 = 16, and
            // with the saved value the reader would be sent past its end.
            std::memcpy(bytes.data(), &end, 4);
            SQCamera loaded("loaded");
            loaded.shake(50, 0, 500, 0, 0);
            uint32_t position = 0;
            EXPECT_EQ(load(loaded, bytes, &position), 1);
            EXPECT_EQ(position, end);
            EXPECT_EQ(loaded.shakeEffect, nullptr);
        }
    }
}

TEST_F(CameraTest, ShakeDamagedInASaveDoesNotRun)
{
    const std::string path = (TestPaths::makeTempDir("camera-shake") / "camera.sav").string();
    // Setting out to null lets go of the script's file object, so that the file is finished before
    // the test reads and changes it.
    ASSERT_EQ(
        testApp.run("path <- \"" + path +
                    "\"; c <- SQCamera(\"c\"); c.create(60.0, 1.0, 1.0, 100.0); c.shake(100, 0, 1000, 0, 0)\n"
                    "local out = SQFile(\"out\"); out.open(path, 1, 0); c.serialize(\"out\"); out = null"),
        "");
    std::vector<uint8_t> bytes = TestFiles::readBytes(path);
    ASSERT_GE(bytes.size(), 8u);
    // The shake is the last thing in the camera's record and the record the last in the file, so
    // eight bytes from the end is the same word as in the damaged record test. Flipping the bits
    // changes the byte whatever it held.
    bytes[bytes.size() - 8] ^= 0xFFu;  // the check word of the shake's last field
    TestFiles::writeBytes(path, bytes);
    ASSERT_EQ(testApp.run("local in_ = SQFile(\"in\"); in_.open(path, 0, 0)\n"
                          "if (c.deserialize(\"in\") != 0) throw \"a damaged record loaded\""),
              "");
    auto* camera = dynamic_cast<SQCamera*>(testApp.task->findObject("c"));
    camera->update();
    camera->update();
    // With the effect gone the timer reads 0; a shake that had survived the failed load would have
    // moved on during the updates.
    EXPECT_EQ(testApp.run("if (c.getShakeTimer() != 0.0) throw \"the shake runs: \" + c.getShakeTimer()"),
              "");
}

}  // namespace
