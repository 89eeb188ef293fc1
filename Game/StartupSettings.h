#pragma once
// What the entry point takes from "Setting.ini", with the defaults of every
// key, and the list of archives it queues for mounting.
#include <string>
#include <vector>

namespace Vaskel {
class CIniLoader;
}

namespace Game {

struct SStartupSettings {
    int screenWidth = 1280;
    int screenHeight = 720;
    std::string windowName = "VaskelEngineStudio";
    int soundType = -1;
    int codePage = 932;
    std::string savePath = "dev/Save";
    std::vector<std::string> fontFiles;  // non-empty "Font" values in file order
};

SStartupSettings readStartupSettings(const Vaskel::CIniLoader& settings);

// The screen sides that "Setting.ini" may give: the screen is one render
// target, so the renderer's largest texture side bounds it.
inline constexpr int kMinScreenSide = 1;
inline constexpr int kMaxScreenSide = 16384;

// Reads the decoded "Setting.ini" into `out`. False, with one English line
// naming "Setting.ini" in `failure`, when the game cannot start on it: a text
// with control characters (not a settings text), a text the reader stops
// in (at the line it names), a text with no entry at all (empty, or no line
// under a section), or a screen size outside kMinScreenSide..kMaxScreenSide.
bool parseStartupSettings(const std::u16string& text, int codePage, SStartupSettings& out,
                          std::string& failure);

// The fixed archives, then "patch/*.npk" of the working folder: plain files
// only, names lower-cased (ASCII letters), prefixed "patch/", in ascending
// byte order without repeats.
std::vector<std::string> collectArchiveNames(const std::string& workingFolder);

}  // namespace Game
