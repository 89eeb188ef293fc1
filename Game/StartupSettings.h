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

// The fixed archives, then "patch/*.npk" of the working folder: plain files
// only, names lower-cased (ASCII letters), prefixed "patch/", in ascending
// byte order without repeats.
std::vector<std::string> collectArchiveNames(const std::string& workingFolder);

}  // namespace Game
