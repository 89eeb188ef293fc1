#pragma once
// One headless application for a test, and everything it changes around it:
// the test clock, a message-box presenter that records the texts instead of
// showing them, English text with 3D off and the settings file "system.dat"
// (in the application globals), saves under a fresh (or a given) folder,
// and (when asked) that folder as the working folder, where the start
// script is media/script/main.nut. Going out of scope shuts the application
// down and puts all of it back (the clock back to the core's own), so that
// later tests in the process start from what they would have had.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "App/CApp.h"
#include "Platform/MessageBox.h"

class CHeadlessApp {
public:
    enum class EFolder {
        Keep,   // the working folder stays; only saves go to the fresh folder
        Enter,  // work inside the fresh folder, which gets media/script/
    };

    // A folder that already exists (another run's saves may be in it),
    // taken instead of a fresh one.
    struct SExistingFolder {
        std::filesystem::path path;
    };

    explicit CHeadlessApp(const std::string& tag, EFolder folder = EFolder::Enter);
    explicit CHeadlessApp(const SExistingFolder& existing, EFolder folder = EFolder::Enter);
    CHeadlessApp(const CHeadlessApp&) = delete;
    CHeadlessApp& operator=(const CHeadlessApp&) = delete;
    ~CHeadlessApp();

    // Makes the application of this size; 0, or what createApp returned.
    int create(int width, int height, const std::string& title);
    // Writes the start script into the fresh folder.
    void writeStartScript(const std::string& script) const;
    // Runs the main loop for `frames` frames, each advancing the test clock
    // by `frameMs` after `eachFrame` (if any) saw it; the loop's result.
    int run(int frames, std::uint32_t frameMs, Vaskel::CApp::FrameCallback eachFrame = nullptr);
    // Shuts down and releases the application, if there is one.
    void shutdown();

    const std::filesystem::path& folder() const { return m_folder; }
    // The texts of the message boxes shown so far.
    const std::vector<std::string>& boxes() const { return m_boxes; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previousFolder;  // empty when the folder was kept
    std::vector<std::string> m_boxes;
    Platform::MessageBoxPresenter m_previousPresenter;
    // The application globals the constructor sets, as they were before.
    struct SPreviousGlobals {
        int englishText = 0;
        int enable3D = 0;
        std::string systemSettingsFileName;
        std::string savePathRoot;
    } m_previousGlobals;
};
