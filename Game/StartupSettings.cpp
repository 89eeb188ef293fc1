/*
 * Turns decoded settings text into a filled SStartupSettings and builds the list of archive names.
 * parseStartupSettings runs its checks in a fixed order: control characters first, then the
 * reader's own errors, then an empty result, and only after these are the values copied and the
 * screen sides checked. readStartupSettings does that copying alone and checks no range.
 * collectArchiveNames uses none of the settings, only the folder it is given.
 */
#include "StartupSettings.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

#include "App/CIniLoader.h"

namespace Game {

namespace {

constexpr const char* kSettingsName = "Setting.ini";
constexpr const char* kFixedArchives[] = {"script.npk", "cg.npk",    "dx.npk",       "font.npk",
                                          "sound.npk",  "voice.npk", "particle.npk", "system.npk"};

// Names match exactly, case included: "directsound" gives -1, not 0.
int soundTypeOf(const std::string& name)
{
    if (name == "DirectSound") return 0;
    if (name == "CRIAdx2") return 1;
    if (name == "XAudio2") return 2;
    return -1;  // "Default" and anything else: the middleware's choice
}

int codePageOf(const std::string& name)
{
    return name == "UTF8" ? 65001 : 932;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Empty, or where the text holds a control character other than tab, line
// feed and carriage return: binary bytes, not a settings text.
std::string controlCharacterProblem(const std::u16string& text)
{
    int line = 1;
    for (const char16_t unit : text) {
        if (unit == u'\n') ++line;
        if ((unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') || unit == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(unit));
            return std::string(kSettingsName) + " is not a settings text: line " + std::to_string(line) +
                   " holds the control character " + code;
        }
    }
    return {};
}

std::string screenSideProblem(const Vaskel::CIniLoader& settings, const char* key, int side)
{
    if (side >= kMinScreenSide && side <= kMaxScreenSide) return {};
    return std::string(key) + "=" + Vaskel::CIniLoader::shortText(settings.getWrittenValue("Init", key)) +
           " in " + kSettingsName + " is not a screen size: it must be a whole number of pixels from " +
           std::to_string(kMinScreenSide) + " to " + std::to_string(kMaxScreenSide);
}

bool hasNpkExtension(const std::string& name)
{
    // The size must exceed 4, so a bare ".npk" is refused while "a.NPK" passes.
    return name.size() > 4 && lowerAscii(name.substr(name.size() - 4)) == ".npk";
}

}  // namespace

SStartupSettings readStartupSettings(const Vaskel::CIniLoader& settings)
{
    SStartupSettings out;
    // The struct's own initial values are passed as fallbacks, which keeps the defaults in one
    // place, the header.
    out.screenWidth = settings.getInitInt("SCREEN_WIDTH", out.screenWidth);
    out.screenHeight = settings.getInitInt("SCREEN_HEIGHT", out.screenHeight);
    out.windowName = settings.getString("Init", "WINDOW_NAME", out.windowName);
    out.soundType = soundTypeOf(settings.getString("Init", "SOUND_TYPE", "Default"));
    out.codePage = codePageOf(settings.getString("Init", "CODE_PAGE", "SJIS"));
    out.savePath = settings.getString("App", "SAVE_PATH", out.savePath);
    for (int i = 0; i < settings.getFontCount(); ++i) {
        std::string file = settings.getString("Font", settings.getFontKey(i), "");
        // Empty values are skipped, so positions can shift: with three keys and the second empty,
        // the third key's file lands at index 1.
        if (!file.empty()) out.fontFiles.push_back(std::move(file));
    }
    return out;
}

bool parseStartupSettings(const std::u16string& text, int codePage, SStartupSettings& out,
                          std::string& failure)
{
    failure = controlCharacterProblem(text);
    if (!failure.empty()) return false;
    Vaskel::CIniLoader settings(codePage);
    if (settings.parse(text) != 0) {
        failure = std::string(kSettingsName) + " line " + std::to_string(settings.errorLine()) + ": " +
                  settings.errorReason();
        return false;
    }
    if (settings.isEmpty()) {
        failure = std::string(kSettingsName) + " holds no settings: no key=value line under a [section] line";
        return false;
    }
    // Earlier failures leave out untouched, but from here it is overwritten: after a screen size
    // failure it holds the refused values.
    out = readStartupSettings(settings);
    failure = screenSideProblem(settings, "SCREEN_WIDTH", out.screenWidth);
    // The height is checked only when the width passed, so failure names one side at most.
    if (failure.empty()) failure = screenSideProblem(settings, "SCREEN_HEIGHT", out.screenHeight);
    return failure.empty();
}

std::vector<std::string> collectArchiveNames(const std::string& workingFolder)
{
    std::vector<std::string> names(std::begin(kFixedArchives), std::end(kFixedArchives));
    // The set sorts the names and drops repeats: "A.npk" and "a.NPK" both become one
    // "patch/a.npk".
    std::set<std::string> patches;
    std::error_code error;
    // With the error code given, a missing patch folder yields an empty range instead of an
    // exception, leaving just the fixed archives.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(workingFolder) / "patch", error)) {
        std::error_code typeError;
        if (entry.is_directory(typeError)) continue;
        const std::string name = entry.path().filename().string();
        if (hasNpkExtension(name)) patches.insert("patch/" + lowerAscii(name));
    }
    names.insert(names.end(), patches.begin(), patches.end());
    return names;
}

}  // namespace Game
