#pragma once
// CLauncherModel: what the launcher shows and decides, apart from any
// window. It gathers the choices (screen mode, resolution, launcher flag,
// photosensitivity mode) from the loaded settings, the system information
// text and the two folders the buttons open; Start stores the choices and
// writes "system.dat", Quit writes nothing.
#include <array>
#include <cstdint>
#include <string>

namespace Vaskel {
class CApp;
}
namespace Vurne {
class ICore;
}

namespace Game {

class CZeltoExConfigSerializer;

struct SLauncherResolution {
    const char* text;
    int32_t width;
    int32_t height;
};

// The resolution list, in the order of the drop-down list and of its index.
inline constexpr std::array<SLauncherResolution, 6> kLauncherResolutions{{
    {"640x360", 640, 360},
    {"800x450", 800, 450},
    {"1024x576", 1024, 576},
    {"1280x720", 1280, 720},
    {"1600x900", 1600, 900},
    {"1920x1080", 1920, 1080},
}};

class CLauncherModel {
public:
    static constexpr int kDefaultResolution = 3;

    // The game's record may be null; the application keeps the engine's
    // settings record and saves both.
    CLauncherModel(Vaskel::CApp& app, CZeltoExConfigSerializer* gameRecord);

    // Fills the folders and the system information from the core, loads
    // "system.dat" (applying it through the core) and takes the choices
    // from the loaded settings.
    void prepare(Vurne::ICore* core);

    // The dialog's Start: the controls' state becomes the choices, and the
    // launcher flag is cleared.
    void chooseFromDialog(bool fullScreen, int resolutionIndex, bool photosensitivityMode);

    // Starts the game: creates the save root's "common" folder, stores the
    // choices in the settings with the 3D quality values off, and saves
    // "system.dat". The save's result (0 or negative).
    int start();

    // The buttons. The manual is "Manual.pdf" in the working folder; the
    // save folder is opened only when it is a folder (a missing one shows
    // nothing). False when the manual is missing or the viewer could not be
    // started: then what could not be opened and why is printed on standard
    // error, and `report` says it to the player, for a box.
    bool openManual(std::string& report) const;
    bool openSaveFolder(std::string& report) const;

    // The choices; the defaults hold until the settings are taken.
    int screenMode = 0;  // 0 windowed, 1 full screen
    int resolution = kDefaultResolution;
    int launcherFlag = 1;
    int photosensitivity = 0;

    std::string caption;        // the game's title and "Launcher"
    std::string saveFolder;     // the save path root, normalised
    std::string currentFolder;  // the working folder, normalised
    std::string systemInfo;     // the information box's text

    // The information box's text from the core's eight texts: 1 to 6 each
    // with CR LF, then 7, CR LF, 8. Texts 7 and 8 are code page 932: their
    // part before "以上" becomes "... or better".
    static std::string composeSystemInfo(const std::array<std::string, 8>& coreTexts);
    static std::array<std::string, 8> readSystemInfoTexts(Vurne::ICore& core);

private:
    void takeChoicesFromSettings();

    Vaskel::CApp& m_app;
    CZeltoExConfigSerializer* m_gameRecord;
    Vurne::ICore* m_core = nullptr;
};

// Normalises a folder path the launcher opens: the first "file:///"
// becomes "/" (the root of the path the URL names), the placeholders
// "<TEMP>", "<TMP>" and "<APPDATA>" are expanded as every save path is,
// every "\" becomes "/" and runs of "/" become one.
void normalizeLauncherPath(std::string& path);

}  // namespace Game
