#pragma once
// A task on a headless core with the test clock, a figure model file in a
// temporary folder, and frames played the way the main loop times them
// (the clock moves on, frame step = ms x 0.06, elapsed = ms).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CModelFileWriter.h"
#include "Model/CModelCharacter.h"
#include "ModelFixtures.h"
#include "SceneTestApp.h"
#include "TestPaths.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/ICore.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/TestClock.h"

class CharacterTest : public testing::Test {
protected:
    CharacterTest() : dir(TestPaths::makeTempDir("character"))
    {
        testApp.app->fileSystem = Vurne::CreatePlainFileSystem();
        ModelFixture::CModelFileWriter::save(
            dir / "figure.bin", ModelFixture::CModelFileWriter::binaryModel(ModelTest::figure()));
    }
    ~CharacterTest() override
    {
        if (testApp.app->scriptHost) {
            testApp.app->scriptHost->release();
            testApp.app->scriptHost = nullptr;
        }
        Vurne::SafeRelease(testApp.app->fileSystem);
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // The clock and the frame timing of one frame of ms milliseconds.
    void frame(uint32_t ms = 16)
    {
        Vurne::StepTestClock(ms);
        testApp.app->setFrameTime(static_cast<float>(ms) * 0.060000002f, static_cast<float>(ms));
    }
    // A character with the figure loaded (and so with a face); one reference for the caller.
    Vaskel::CModelCharacter* loadedCharacter(const std::string& name = "chara")
    {
        auto* character = new Vaskel::CModelCharacter(name);
        EXPECT_EQ(character->load(path("figure.bin")), 0);
        return character;
    }
    uint32_t now() { return testApp.app->core->GetTime(); }

    SceneTestApp testApp{SceneTestApp::options().withCore(Harness::ECore::Made).withTestClock()};
    std::filesystem::path dir;
};
