#pragma once
// Process-wide values that exist before the application object: set by the
// entry point from the command line and "Setting.ini", read by the
// application, the settings files, the launcher and the scripts.
#include <cstdint>
#include <string>
#include <vector>

namespace Vaskel {

// An archive waiting to be mounted by the application's initialization.
struct SPendingMount {
    std::string name;          // relative to the working folder
    std::vector<uint8_t> key;  // empty when no key was given
};

struct SAppGlobals {
    int noDialog = 0;          // "--nodlg" was given
    int enable3D = 1;          // cleared by the entry point: scenes build no passes
    int englishText = 0;       // start-up messages in English when set
    int codePage = 932;        // for text files without a UTF-8 mark
    int soundType = -1;        // -1 the default back end
    std::string savePathRoot;  // ends in "/" unless empty
    std::string tempPathRoot;  // what the script's GetTempPathRoot returns: always empty, never set
    std::string systemSettingsFileName;
    std::vector<SPendingMount> pendingMounts;
    int ecoMode = 0;  // the photosensitivity choice, fixed once at start-up
};

SAppGlobals& appGlobals();

// Appends an archive to the pending-mount list, with a copy of the key
// when one is given.
void queueArchiveMount(const std::string& name, const uint8_t* key, uint32_t keyLength);

// Stores the save path root, with "/" appended when it does not end in one.
void setSavePathRoot(const std::string& path);

}  // namespace Vaskel
