#include "CLauncherModel.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "CZeltoExConfigSerializer.h"
#include "Platform/CodePage.h"
#include "Platform/UserFolders.h"
#include "Platform/Viewer.h"
#include "Vurne/ICore.h"
#include "Vurne/IFileSystem.h"

namespace Game {

namespace {

constexpr int kSystemInfoCapacity = 1024;
constexpr std::u16string_view kOrBetterMark = u"以上";
constexpr std::u16string_view kOrBetterText = u" or better";
// The buttons' targets, as the player's messages name them.
constexpr const char* kManual = "the user's manual";
constexpr const char* kSaveFolder = "the save folder";
constexpr const char* kMissingFile = "the file does not exist";

// A text of code page 932 as UTF-8; the part before "以上" ("and above")
// becomes "... or better".
std::string orBetterLine(const std::string& codePageText)
{
    std::u16string wide;
    if (!Platform::multiByteToWide(Platform::kCodePageJapanese, codePageText, wide)) return codePageText;
    const size_t mark = wide.find(kOrBetterMark);
    if (mark != std::u16string::npos) wide = wide.substr(0, mark) + std::u16string(kOrBetterText);
    std::string utf8;
    Platform::wideToMultiByte(Platform::kCodePageUtf8, wide, utf8);
    return utf8;
}

// What could not be opened and why: a line on standard error for whoever
// started the game from a terminal, and the player's text for a box.
bool reportUnopened(const std::string& what, const std::string& path, const std::string& reason,
                    std::string& report)
{
    const std::string named = path.empty() ? what : what + " " + path;
    std::fprintf(stderr, "vaskel: %s cannot be opened: %s\n", named.c_str(), reason.c_str());
    std::fflush(stderr);
    report = what + " cannot be opened:\n" + (path.empty() ? "" : path + "\n") + "\n" + reason;
    report[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(report[0])));
    return false;
}

bool openOrReport(const std::string& what, const std::string& path, std::string& report)
{
    std::string failure;
    if (Platform::openWithViewer(path, &failure)) return true;
    return reportUnopened(what, path, failure, report);
}

std::string workingFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

}  // namespace

CLauncherModel::CLauncherModel(Vaskel::CApp& app, CZeltoExConfigSerializer* gameRecord)
    : m_app(app), m_gameRecord(gameRecord)
{
}

void CLauncherModel::prepare(Vurne::ICore* core)
{
    m_core = core;
    caption = m_app.getName() + " Launcher";
    saveFolder = Vaskel::appGlobals().savePathRoot;
    normalizeLauncherPath(saveFolder);
    systemInfo = core ? composeSystemInfo(readSystemInfoTexts(*core)) : std::string();

    screenMode = 0;
    resolution = kDefaultResolution;
    launcherFlag = 1;
    photosensitivity = 0;
    m_app.loadSystemConfig();
    takeChoicesFromSettings();

    currentFolder = workingFolder();
    normalizeLauncherPath(currentFolder);
}

void CLauncherModel::takeChoicesFromSettings()
{
    if (m_gameRecord) {
        launcherFlag = m_gameRecord->launcherFlag;
        photosensitivity = m_gameRecord->photosensitivityMode;
    }
    const Vaskel::CAppSystemState& settings = *m_app.systemState;
    screenMode = settings.fullScreen;
    for (size_t i = 0; i < kLauncherResolutions.size(); ++i) {
        if (kLauncherResolutions[i].width == settings.width &&
            kLauncherResolutions[i].height == settings.height)
            resolution = static_cast<int>(i);
    }
}

void CLauncherModel::chooseFromDialog(bool fullScreen, int resolutionIndex, bool photosensitivityMode)
{
    screenMode = fullScreen ? 1 : 0;
    resolution = resolutionIndex;
    launcherFlag = 0;
    photosensitivity = photosensitivityMode ? 1 : 0;
}

int CLauncherModel::start()
{
    // The save root's shared folder; making it also makes the save root,
    // which "system.dat" needs on a first start. Without a root there is
    // nowhere to save, and no folder is made.
    const std::string& root = Vaskel::appGlobals().savePathRoot;
    Vurne::IFileSystem* fileSystem = m_core ? m_core->GetFileSystem() : nullptr;
    if (!root.empty() && fileSystem) {
        const std::string common = root + (root.back() == '/' ? "" : "/") + "common";
        fileSystem->CreateDirectory(common.c_str());
    }

    Vaskel::CAppSystemState& settings = *m_app.systemState;
    settings.fullScreen = screenMode;
    if (resolution >= 0 && resolution < static_cast<int>(kLauncherResolutions.size())) {
        settings.width = kLauncherResolutions[resolution].width;
        settings.height = kLauncherResolutions[resolution].height;
    }
    // The launcher starts the game with the 3D quality values off; tone
    // mapping keeps its value.
    settings.antiAliasType = 0;
    settings.sceneDegreeSizeRatio = 0;
    settings.useSoftFocus = 0;
    settings.useHDR = 0;
    settings.shadowQuality = 0;
    settings.useSelfShadow = 0;
    settings.useShadow = 0;
    settings.useDOF = 0;
    settings.pointLightNum = 0;
    if (m_gameRecord) {
        m_gameRecord->launcherFlag = launcherFlag;
        m_gameRecord->photosensitivityMode = photosensitivity;
    }
    return m_app.saveSystemConfig();
}

bool CLauncherModel::openManual(std::string& report) const
{
    const std::string manual = currentFolder + "/Manual.pdf";
    // A game shipped without its manual is told as such, not as a viewer
    // that failed on it.
    std::error_code error;
    if (!std::filesystem::exists(manual, error)) return reportUnopened(kManual, manual, kMissingFile, report);
    return openOrReport(kManual, manual, report);
}

bool CLauncherModel::openSaveFolder(std::string& report) const
{
    // A save folder that is not there yet (the game makes it on its first
    // save) is no fault to report: the button then shows nothing.
    if (saveFolder.empty()) return true;
    // An absolute path, so the viewer can take it for nothing but a path.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(saveFolder, error);
    if (error || !std::filesystem::is_directory(folder, error)) return true;
    return openOrReport(kSaveFolder, folder.string(), report);
}

std::array<std::string, 8> CLauncherModel::readSystemInfoTexts(Vurne::ICore& core)
{
    char buffers[8][kSystemInfoCapacity] = {};
    core.GetSystemInfoText1(buffers[0], kSystemInfoCapacity);
    core.GetSystemInfoText2(buffers[1], kSystemInfoCapacity);
    core.GetSystemInfoText3(buffers[2], kSystemInfoCapacity);
    core.GetSystemInfoText4(buffers[3], kSystemInfoCapacity);
    core.GetSystemInfoText5(buffers[4], kSystemInfoCapacity);
    core.GetSystemInfoText6(buffers[5], kSystemInfoCapacity);
    core.GetSystemInfoText7(buffers[6], kSystemInfoCapacity);
    core.GetSystemInfoText8(buffers[7], kSystemInfoCapacity);
    std::array<std::string, 8> texts;
    for (size_t i = 0; i < texts.size(); ++i) {
        buffers[i][kSystemInfoCapacity - 1] = '\0';
        texts[i] = buffers[i];
    }
    return texts;
}

std::string CLauncherModel::composeSystemInfo(const std::array<std::string, 8>& coreTexts)
{
    std::string text;
    for (size_t i = 0; i < 6; ++i) text += coreTexts[i] + "\r\n";
    text += orBetterLine(coreTexts[6]) + "\r\n";
    text += orBetterLine(coreTexts[7]);
    return text;
}

void normalizeLauncherPath(std::string& path)
{
    const size_t url = path.find("file:///");
    if (url != std::string::npos) path.replace(url, 8, "/");
    path = Platform::expandPathPlaceholders(path);
}

}  // namespace Game
