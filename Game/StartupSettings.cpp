#include "StartupSettings.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

#include "App/CIniLoader.h"

namespace Game {

namespace {

constexpr const char* kFixedArchives[] = {"script.npk", "cg.npk",    "dx.npk",       "font.npk",
                                          "sound.npk",  "voice.npk", "particle.npk", "system.npk"};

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

bool hasNpkExtension(const std::string& name)
{
    return name.size() > 4 && lowerAscii(name.substr(name.size() - 4)) == ".npk";
}

}  // namespace

SStartupSettings readStartupSettings(const Vaskel::CIniLoader& settings)
{
    SStartupSettings out;
    out.screenWidth = settings.getInitInt("SCREEN_WIDTH", out.screenWidth);
    out.screenHeight = settings.getInitInt("SCREEN_HEIGHT", out.screenHeight);
    out.windowName = settings.getString("Init", "WINDOW_NAME", out.windowName);
    out.soundType = soundTypeOf(settings.getString("Init", "SOUND_TYPE", "Default"));
    out.codePage = codePageOf(settings.getString("Init", "CODE_PAGE", "SJIS"));
    out.savePath = settings.getString("App", "SAVE_PATH", out.savePath);
    for (int i = 0; i < settings.getFontCount(); ++i) {
        std::string file = settings.getString("Font", settings.getFontKey(i), "");
        if (!file.empty()) out.fontFiles.push_back(std::move(file));
    }
    return out;
}

std::vector<std::string> collectArchiveNames(const std::string& workingFolder)
{
    std::vector<std::string> names(std::begin(kFixedArchives), std::end(kFixedArchives));
    std::set<std::string> patches;
    std::error_code error;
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
