// The launcher without a window: the choices it takes from "system.dat",
// what Start writes, the system information text, the folders its buttons
// open, and the start-up hook when no dialog is shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "App/SystemConfigFile.h"
#include "CLauncherModel.h"
#include "CScopedEnvironment.h"
#include "CZeltoExConfigSerializer.h"
#include "CZeltoInitCallback.h"
#include "Platform/MessageBox.h"
#include "Platform/Viewer.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ICore.h"
#include "Vurne/IFileSystem.h"

namespace {

namespace fs = std::filesystem;
using Game::CLauncherModel;
using Bytes = std::vector<uint8_t>;

using TestFiles::readBytes;

// Joins four bytes, lowest first: 0x80 0x07 0x00 0x00 gives 1920. Working byte by byte lets offset
// be unaligned, as the record's words at 11, 15 and so on are. There is no bounds check, so offset
// + 3 must lie inside bytes; tests that read a fresh record check its size first.
int32_t wordAt(const Bytes& bytes, size_t offset)
{
    // The top byte is made unsigned before its shift, since a value of 0x80 or more shifted by 24
    // does not fit a signed int.
    return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// An application that is built but not started, on a core with its file
// system, as the launcher finds them; the save root does not exist yet.
class LauncherModelTest : public testing::Test {
protected:
    // Leaves app as start-up would have it when the launcher comes: core, file system and settings
    // record in place, nothing loaded yet. A failed ASSERT here skips the test body but not
    // TearDown, which is why TearDown checks its pointers for null.
    void SetUp() override
    {
        folder = TestPaths::makeTempDir("launcher");
        Vaskel::setSavePathRoot((folder / "Save").string());
        Vaskel::appGlobals().systemSettingsFileName = "system.dat";
        core = CreateVurne();
        ASSERT_NE(core, nullptr);
        fileSystem = core->CreateFileSystem();
        app.core = core;
        // The pointer in app counts as a reference of its own; TearDown gives back only the
        // fixture's.
        record->addRef();
        app.gameSettings = record;
    }
    void TearDown() override
    {
        // app is a member and outlives TearDown, so its pointer to the core is cleared before the
        // core is released. The file system came from the core and goes before it.
        app.core = nullptr;
        if (fileSystem) fileSystem->Release();
        if (core) ReleaseVurne(core);
        record->release();
    }

    fs::path settingsFile() const { return folder / "Save" / "system.dat"; }

    // A "system.dat" as an earlier run saved it.
    void writeSettings(int32_t width, int32_t height, int32_t fullScreen, int32_t photosensitivity)
    {
        // Nothing else has made the save folder at this point, and the file cannot be written
        // without it.
        fs::create_directories(folder / "Save");
        Vaskel::CAppSystemState state(width, height);
        state.fullScreen = fullScreen;
        // Tone mapping is 0 in a first start's record, so a 1 found after start() can only have
        // come from this file.
        state.useToneMapping = 1;
        Game::CZeltoExConfigSerializer saved;
        saved.launcherFlag = 0;
        saved.photosensitivityMode = photosensitivity;
        // A failed ASSERT in a helper ends the helper only; the calling test is marked as failed
        // but runs on.
        ASSERT_EQ(Vaskel::saveSystemConfigFile(settingsFile().string(), state, &saved), 0);
    }

    // Loads the settings into model, app and record. A test that needs a saved file or another
    // save root has to set it up before this call.
    CLauncherModel& prepared()
    {
        model.prepare(core);
        return model;
    }

    fs::path folder;
    Vurne::ICore* core = nullptr;
    Vurne::IFileSystem* fileSystem = nullptr;
    Vaskel::CApp app{"LauncherTest", 1280, 720};
    // Starts with one reference, which belongs to the fixture and is released in TearDown.
    Game::CZeltoExConfigSerializer* record = new Game::CZeltoExConfigSerializer();
    // Has to stay below app and record: members are initialised in the order of their declaration,
    // and model is built from both.
    CLauncherModel model{app, record};
};

// With no "system.dat" the model shows windowed mode and entry 3, 1280x720. Preparing only reads,
// so the save folder must still be missing afterwards; it is start() that makes the folder, its
// "common" subfolder and the file.
TEST_F(LauncherModelTest, FirstStartShowsTheDefaultsAndStartWritesTheWholeRecord)
{
    prepared();
    EXPECT_EQ(model.screenMode, 0);
    EXPECT_EQ(model.resolution, 3);
    EXPECT_EQ(model.photosensitivity, 0);
    EXPECT_EQ(model.launcherFlag, 1);
    EXPECT_EQ(model.saveFolder, (folder / "Save").string() + "/");
    EXPECT_EQ(model.currentFolder, fs::current_path().string());
    EXPECT_FALSE(fs::exists(folder / "Save"));

    // The arguments are full screen, the index in the resolution list and the photosensitivity
    // mode. The choices reach the file only through start().
    model.chooseFromDialog(false, 3, false);
    ASSERT_EQ(model.start(), 0);
    EXPECT_TRUE(fs::is_directory(folder / "Save" / "common"));
    const Bytes bytes = readBytes(settingsFile());
    ASSERT_EQ(bytes.size(), 108u);
    // Byte offsets of the 32-bit words in the saved record. The last word, at 104, ends the 108
    // bytes. Offsets without a row here, such as 55 and 63, are not checked.
    struct {
        size_t offset;
        int32_t value;
        const char* field;
    } const expected[] = {
        {11, 1280, "width"},
        {15, 720, "height"},
        {19, 0, "FullScreen"},
        {23, 1, "FixedAspect"},
        {27, 60, "FrameRate"},
        {31, 0, "AntiAliasType"},
        {35, 0, "SceneDegreeSizeRatio"},
        {39, 0, "UseSoftFocus"},
        {43, 0, "UseHDR"},
        {47, 0, "UseToneMapping"},
        {51, 0, "UseDOF"},
        {59, 1, "Reserved1"},
        {67, 0, "UseShadow"},
        {71, 0, "UseSelfShadow"},
        {75, 0, "ShadowQuality"},
        {79, 0, "PointLightNum"},
        {83, 1, "Reserved3"},
        {87, 1, "Reserved4"},
        {100, 0, "LauncherFlag"},
        {104, 0, "PhotosensitivityMode"},
    };
    for (const auto& field : expected) EXPECT_EQ(wordAt(bytes, field.offset), field.value) << field.field;
}

// The list runs from 640x360 at index 0 to 1920x1080 at index 5. A size that is not in it, such as
// 1366x768, shows as entry 3.
TEST_F(LauncherModelTest, ASavedSizeSelectsItsEntryAndAnUnlistedOneKeepsTheDefault)
{
    struct {
        int32_t width, height;
        int expectedIndex;
    } const cases[] = {{640, 360, 0}, {1920, 1080, 5}, {1366, 768, 3}, {720, 1280, 3}};
    for (const auto& size : cases) {
        writeSettings(size.width, size.height, 0, 0);
        Game::CLauncherModel fresh(app, record);
        // No case expects 1, so a prepare() that left the old value alone would show up in each of
        // them.
        fresh.resolution = 1;  // what an earlier run left must not leak in
        fresh.prepare(core);
        EXPECT_EQ(fresh.resolution, size.expectedIndex) << size.width << "x" << size.height;
    }
}

// The dialog can only show listed sizes, so a saved 1366x768 appears as entry 3 while
// app.systemState still holds 1366. The two come together only when start() writes the chosen
// entry's size.
TEST_F(LauncherModelTest, AnUnlistedSizeStaysUntilThePlayerStarts)
{
    writeSettings(1366, 768, 1, 0);
    const Bytes before = readBytes(settingsFile());
    prepared();
    EXPECT_EQ(model.screenMode, 1);
    EXPECT_EQ(model.resolution, 3);
    EXPECT_EQ(app.systemState->width, 1366);

    // Quitting is leaving without start(): loading wrote nothing and made no folder.
    EXPECT_EQ(readBytes(settingsFile()), before);
    EXPECT_FALSE(fs::exists(folder / "Save" / "common"));

    // Hands back the index the model showed, as when the player leaves the list untouched.
    // Starting therefore replaces 1366x768 with entry 3's 1280x720.
    model.chooseFromDialog(true, model.resolution, false);
    ASSERT_EQ(model.start(), 0);
    const Bytes after = readBytes(settingsFile());
    EXPECT_EQ(wordAt(after, 11), 1280);
    EXPECT_EQ(wordAt(after, 15), 720);
    EXPECT_EQ(wordAt(after, 19), 1);
    EXPECT_EQ(wordAt(after, 47), 1) << "tone mapping keeps its value";
}

// "<TEMP>" stands for the folder in TMPDIR, here the test's own, and the backslashes become
// slashes. The model's save folder and the place where start() writes must come out as the same
// folder, or the button would open one without the saves.
TEST_F(LauncherModelTest, APlaceholderSaveRootIsOneFolderForTheButtonAndTheSaves)
{
    CScopedEnvironment temp("TMPDIR", folder.c_str());
    Vaskel::setSavePathRoot("<TEMP>\\Quelmar\\Save");
    prepared();
    const fs::path save = folder / "Quelmar" / "Save";
    EXPECT_EQ(model.saveFolder, save.string() + "/");
    model.chooseFromDialog(false, 3, false);
    ASSERT_EQ(model.start(), 0);
    EXPECT_TRUE(fs::is_directory(save / "common"));
    EXPECT_EQ(readBytes(save / "system.dat").size(), 108u);
}

TEST_F(LauncherModelTest, NoResolutionChosenKeepsTheSavedSize)
{
    writeSettings(1366, 768, 0, 0);
    prepared();
    // An index of -1 is what a GTK combo box reports when no row is selected. It must not be used
    // to look up a size, so the loaded 1366x768 is written back.
    model.chooseFromDialog(false, -1, false);
    ASSERT_EQ(model.start(), 0);
    const Bytes after = readBytes(settingsFile());
    EXPECT_EQ(wordAt(after, 11), 1366);
    EXPECT_EQ(wordAt(after, 15), 768);
}

TEST_F(LauncherModelTest, ThePhotosensitivityChoiceIsSavedAndShownNextTime)
{
    prepared();
    model.chooseFromDialog(false, 3, true);
    ASSERT_EQ(model.start(), 0);
    EXPECT_EQ(record->photosensitivityMode, 1);
    EXPECT_EQ(record->launcherFlag, 0);
    EXPECT_EQ(wordAt(readBytes(settingsFile()), 104), 1);

    // Both values are turned to the opposite of what was saved. The next model shares this record,
    // so without the change it could pass without reading the file.
    record->photosensitivityMode = 0;
    record->launcherFlag = 1;
    Game::CLauncherModel nextRun(app, record);
    nextRun.prepare(core);
    EXPECT_EQ(nextRun.photosensitivity, 1);
    EXPECT_EQ(nextRun.launcherFlag, 0);
}

// Eight texts joined by "\r\n" make seven line ends, and the last text has none after it. The
// search steps on by 2 to get past the pair it has just found.
TEST_F(LauncherModelTest, SystemInformationComesFromTheCore)
{
    prepared();
    EXPECT_EQ(model.systemInfo,
              CLauncherModel::composeSystemInfo(CLauncherModel::readSystemInfoTexts(*core)));
    size_t lineEnds = 0;
    for (size_t at = model.systemInfo.find("\r\n"); at != std::string::npos;
         at = model.systemInfo.find("\r\n", at + 2))
        ++lineEnds;
    EXPECT_EQ(lineEnds, 7u);
    // What follows the last line end is the eighth text, which must not be empty.
    EXPECT_NE(model.systemInfo.substr(model.systemInfo.rfind("\r\n") + 2), "");
}

TEST(LauncherSystemInfo, TheLastTwoTextsAreDecodedAndTheirMinimumsShortened)
{
    // Texts 7 and 8 arrive in code page 932; "以上" is 0x88 0xC8 0x8F 0xE3.
    struct {
        // The third case's text is split into two literals because B is a hex digit: written
        // together, "\xe3B" would be read as one escape.
        std::string text7, text8;
        std::string expectedTail;
    } const cases[] = {
        {"Vurne 1.0", "SDL 2.26", "Vurne 1.0\r\nSDL 2.26"},
        {"DirectX 11\x88\xc8\x8f\xe3", "RAM 4GB\x88\xc8\x8f\xe3 (8GB)",
         "DirectX 11 or better\r\nRAM 4GB or better"},
        {"A\x88\xc8\x8f\xe3"
         "B\x88\xc8\x8f\xe3",
         "\x93\xfa\x96\x7b", "A or better\r\n日本"},
        {"", "", "\r\n"},
    };
    // The shortening cuts at the first marker and drops all that follows: "RAM 4GB", marker, "
    // (8GB)" becomes "RAM 4GB or better", and the third case loses its B. Text without the marker
    // is only decoded, and empty texts keep their line end, so the line count stays the same.
    for (const auto& c : cases) {
        const std::array<std::string, 8> texts{"os",      "cpu",   "memory", "renderer",
                                               "display", "audio", c.text7,  c.text8};
        EXPECT_EQ(CLauncherModel::composeSystemInfo(texts),
                  "os\r\ncpu\r\nmemory\r\nrenderer\r\ndisplay\r\naudio\r\n" + c.expectedTail);
    }
}

TEST(LauncherPath, Normalised)
{
    CScopedEnvironment temp("TMPDIR", "/var/tmp/game");
    CScopedEnvironment data("XDG_DATA_HOME", "/home/player/.data");
    struct {
        const char* path;
        const char* expected;
    } const cases[] = {
        {"<TEMP>\\Quelmar\\Save\\", "/var/tmp/game/Quelmar/Save/"},
        {"<TMP>/Save", "/var/tmp/game/Save"},
        {"<APPDATA>\\Quelmar\\", "/home/player/.data/Quelmar/"},
        {"<TEMP>a/<TEMP>b", "/var/tmp/game/a/<TEMP>b"},
        {"file:///home/player/Save/", "/home/player/Save/"},
        {"dev/file:///Save", "dev/Save"},
        {"file:///file:///x", "/file:/x"},
        {"dev\\\\Save//", "dev/Save/"},
        {"dev/Save/", "dev/Save/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The path is changed in place, so each case works on a copy.
        std::string path = c.path;
        Game::normalizeLauncherPath(path);
        EXPECT_EQ(path, c.expected) << c.path;
    }
}

TEST_F(LauncherModelTest, ButtonsOpenTheManualAndOnlyAnExistingSaveFolder)
{
    std::vector<std::string> opened;
    const Platform::ViewerLauncher previous =
        Platform::setViewerLauncher([&](const std::string& target, std::string&) {
            opened.push_back(target);
            return true;
        });
    fs::create_directories(folder / "Save");
    std::ofstream(folder / "file.txt") << "not a folder";
    std::ofstream(folder / "Manual.pdf") << "the manual";
    fs::create_directories(folder / "quelmar");
    std::ofstream(folder / "quelmar" / "Manual.pdf") << "the manual";

    std::string report;
    model.currentFolder = folder.string() + "/";
    EXPECT_TRUE(model.openManual(report));
    model.currentFolder = (folder / "quelmar").string();
    EXPECT_TRUE(model.openManual(report));
    model.saveFolder = (folder / "Save").string() + "/";
    EXPECT_TRUE(model.openSaveFolder(report));
    // A save folder that is missing or not a folder is not offered to the
    // viewer, and is no fault to tell the player of.
    testing::internal::CaptureStderr();
    // A missing folder, a plain file and an empty path. Each counts as success with nothing
    // reported, and the comparison of opened at the end shows that none reached the viewer.
    for (const fs::path& notAFolder : {folder / "missing", folder / "file.txt", fs::path()}) {
        model.saveFolder = notAFolder.string();
        report.clear();
        EXPECT_TRUE(model.openSaveFolder(report)) << notAFolder;
        EXPECT_EQ(report, "") << notAFolder;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Platform::setViewerLauncher(previous);

    // The manual's path is the game folder plus "/Manual.pdf" with no tidying, so a folder that
    // already ends in a slash gives a double one.
    const std::vector<std::string> expected{folder.string() + "//Manual.pdf",
                                            (folder / "quelmar" / "Manual.pdf").string(),
                                            (folder / "Save").string() + "/"};
    EXPECT_EQ(opened, expected);
}

// The name starts with a dash, which a command-line viewer could take for an option. Made
// absolute, the path starts with a slash and also no longer depends on the viewer's working
// folder.
TEST_F(LauncherModelTest, ARelativeSaveFolderOpensAsAnAbsolutePath)
{
    std::vector<std::string> opened;
    const Platform::ViewerLauncher previous =
        Platform::setViewerLauncher([&](const std::string& target, std::string&) {
            opened.push_back(target);
            return true;
        });
    const fs::path cwd = fs::current_path();
    fs::current_path(folder);
    fs::create_directories("-save");
    model.saveFolder = "-save";
    std::string report;
    EXPECT_TRUE(model.openSaveFolder(report));
    // The working folder and the viewer belong to the whole process. Both are put back before the
    // ASSERT below, which would return from the test and leave them changed for later ones.
    fs::current_path(cwd);
    Platform::setViewerLauncher(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (folder / "-save").string());
}

// A button whose target cannot be opened, because the viewer cannot be
// started or the game came without its manual, tells the player, through
// the report the launcher shows in a box, and standard error what and why;
// a missing manual is never handed to the viewer.
TEST_F(LauncherModelTest, WhatCannotBeOpenedIsToldWithItsReason)
{
    const std::string noViewer =
        "xdg-open, the desktop's viewer, cannot be started: No such file or directory";
    std::vector<std::string> offered;
    const Platform::ViewerLauncher previous =
        Platform::setViewerLauncher([&](const std::string& target, std::string& failure) {
            offered.push_back(target);
            failure = noViewer;
            return false;
        });
    fs::create_directories(folder / "Save");
    std::ofstream(folder / "file.txt") << "not a folder";
    fs::create_directories(folder / "quelmar");
    std::ofstream(folder / "quelmar" / "Manual.pdf") << "the manual";
    const std::string manual = (folder / "quelmar" / "Manual.pdf").string();
    const std::string missingManual = (folder / "nomanual" / "Manual.pdf").string();

    // Each row fills either gameFolder or saveFolder, and that decides which button is pressed and
    // what the message calls the target. The last number is how often the viewer is asked: 0 for
    // the missing manual, which is found out beforehand.
    const struct {
        const char* name;
        std::string gameFolder;  // the manual's button; else the save folder's
        std::string saveFolder;
        std::string path, reason;
        std::size_t offered;
    } cases[] = {
        {"manual", (folder / "quelmar").string(), "", manual, noViewer, 1},
        {"missing manual", (folder / "nomanual").string(), "", missingManual, "the file does not exist", 0},
        {"save folder", "", (folder / "Save").string(), (folder / "Save").string(), noViewer, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offered.clear();
        std::string report;
        testing::internal::CaptureStderr();
        bool opened = true;
        if (!c.gameFolder.empty()) {
            model.currentFolder = c.gameFolder;
            opened = model.openManual(report);
        } else {
            model.saveFolder = c.saveFolder;
            opened = model.openSaveFolder(report);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(opened);
        const std::string what = c.saveFolder.empty() ? "user's manual" : "save folder";
        // The same path and reason go out twice: as one line on standard error and, with line
        // breaks, as the text for the box.
        EXPECT_EQ(said, "vaskel: the " + what + " " + c.path + " cannot be opened: " + c.reason + "\n");
        EXPECT_EQ(report, "The " + what + " cannot be opened:\n" + c.path + "\n\n" + c.reason);
        EXPECT_EQ(offered.size(), c.offered);
    }
    Platform::setViewerLauncher(previous);
}

// Start-up through the hook without a dialog: "--nodlg", or no display.
class LauncherHookTest : public testing::TestWithParam<bool> {
protected:
    // Runs after a failed ASSERT too, so an application that was created is always shut down
    // before its release. noDialog is global and would otherwise carry over into later tests.
    void TearDown() override
    {
        if (Vaskel::CApp* app = Vaskel::CApp::instance) {
            app->shutdown();
            app->release();
        }
        Vaskel::appGlobals().noDialog = 0;
        record->release();
    }
    Game::CZeltoExConfigSerializer* record = new Game::CZeltoExConfigSerializer();
};

TEST_P(LauncherHookTest, WithoutADialogStartUpGoesOnWithTheLoadedSettingsAndWritesNothing)
{
    const bool noDialogSwitch = GetParam();
    // With the switch on, a display is named, so only the switch can keep the dialog away. With it
    // off, neither display variable is there, and that alone must do it.
    CScopedEnvironment display("DISPLAY", noDialogSwitch ? ":0" : nullptr);
    CScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    Vaskel::appGlobals().noDialog = noDialogSwitch ? 1 : 0;
    Vaskel::appGlobals().englishText = 1;
    Vaskel::appGlobals().systemSettingsFileName = "system.dat";
    const fs::path folder = TestPaths::makeTempDir("launcherhook");
    Vaskel::setSavePathRoot((folder / "Save").string());
    fs::create_directories(folder / "Save");
    // The saved 800x450 differs from the 320x240 passed to createApp, so a width of 800 afterwards
    // proves that the file was loaded.
    Vaskel::CAppSystemState state(800, 450);
    Game::CZeltoExConfigSerializer saved;
    saved.photosensitivityMode = 1;
    ASSERT_EQ(Vaskel::saveSystemConfigFile((folder / "Save" / "system.dat").string(), state, &saved), 0);
    const Bytes before = readBytes(folder / "Save" / "system.dat");

    Game::CZeltoInitCallback hook(record);
    ASSERT_EQ(Vaskel::createApp(320, 240, "LauncherHookTest", &hook), 0);
    EXPECT_EQ(Vaskel::CApp::instance->gameSettings, record);
    // Installing the record adds one reference to the fixture's own.
    EXPECT_EQ(record->getRefCount(), 2);
    EXPECT_EQ(record->photosensitivityMode, 1) << "the installed record was loaded";
    EXPECT_EQ(Vaskel::CApp::instance->systemState->width, 800);
    EXPECT_EQ(readBytes(folder / "Save" / "system.dat"), before);
    // Making "common" is part of the launcher's start(), which does not run without a dialog.
    EXPECT_FALSE(fs::exists(folder / "Save" / "common"));
}

// Bool() runs the test twice: false for no display, true for the switch.
INSTANTIATE_TEST_SUITE_P(NoDialogSwitchOrNoDisplay, LauncherHookTest, testing::Bool());

}  // namespace
