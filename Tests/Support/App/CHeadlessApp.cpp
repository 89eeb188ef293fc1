/*
 * Sets up a process-wide scene for one application and takes it down again. The constructor keeps
 * each old value before replacing it, and the destructor ends the application before restoring
 * them. run() passes its arguments to countFrame through the variables below, so two runs cannot
 * overlap.
 */
#include "CHeadlessApp.h"

#include <fstream>

#include "App/AppGlobals.h"
#include "Platform/Messages.h"
#include "TestPaths.h"
#include "Vurne/TestClock.h"

namespace {

// The main loop's frame callback is a plain function, so the frame count and
// step of the one running application live here.
int framesLeft = 0;
std::uint32_t frameStepMs = 0;
Vaskel::CApp::FrameCallback innerCallback = nullptr;

int countFrame()
{
    if (innerCallback) innerCallback();
    if (frameStepMs) Vurne::StepTestClock(frameStepMs);
    // Counted down before the test, so run(3) posts the quit during its third frame; a run needs
    // at least one frame.
    if (--framesLeft == 0) Platform::PostQuitMessage(0);
    return 0;
}

}  // namespace

CHeadlessApp::CHeadlessApp(const std::string& tag, EFolder folder)
    : CHeadlessApp(SExistingFolder{TestPaths::makeTempDir(tag)}, folder)
{
}

CHeadlessApp::CHeadlessApp(const SExistingFolder& existing, EFolder folder) : m_folder(existing.path)
{
    if (folder == EFolder::Enter) {
        std::filesystem::create_directories(m_folder / "media" / "script");
        // A non-empty m_previousFolder is what tells the destructor to change back.
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }
    Vurne::EnableTestClock();
    // The presenter captures this object, so it must be replaced before m_boxes is destroyed. It
    // answers IDOK at once, and no box waits for a user.
    m_previousPresenter = Platform::setMessageBoxPresenter([this](const Platform::SMessageBoxRequest& box) {
        m_boxes.push_back(box.text);
        return Platform::IDOK;
    });
    auto& globals = Vaskel::appGlobals();
    m_previousGlobals = {globals.englishText, globals.enable3D, globals.systemSettingsFileName,
                         globals.savePathRoot};
    globals.englishText = 1;
    globals.enable3D = 0;
    globals.systemSettingsFileName = "system.dat";
    Vaskel::setSavePathRoot(m_folder.string());
}

CHeadlessApp::~CHeadlessApp()
{
    // Comes first so that the application ends while the test's globals, presenter and clock are
    // still in place; a box shown on the way out still lands in m_boxes.
    shutdown();
    auto& globals = Vaskel::appGlobals();
    globals.englishText = m_previousGlobals.englishText;
    globals.enable3D = m_previousGlobals.enable3D;
    globals.systemSettingsFileName = m_previousGlobals.systemSettingsFileName;
    globals.savePathRoot = m_previousGlobals.savePathRoot;
    Platform::setMessageBoxPresenter(m_previousPresenter);
    Vurne::DisableTestClock();
    if (!m_previousFolder.empty()) std::filesystem::current_path(m_previousFolder);
}

int CHeadlessApp::create(int width, int height, const std::string& title)
{
    return Vaskel::createApp(width, height, title, nullptr);
}

void CHeadlessApp::writeStartScript(const std::string& script) const
{
    // The temporary stream closes at the end of the statement, so the script is written out before
    // run() can need it. The script folder must exist already; the constructor makes it only for
    // EFolder::Enter.
    std::ofstream(m_folder / "media" / "script" / "main.nut") << script;
}

int CHeadlessApp::run(int frames, std::uint32_t frameMs, Vaskel::CApp::FrameCallback eachFrame)
{
    framesLeft = frames;
    frameStepMs = frameMs;
    innerCallback = eachFrame;
    Vaskel::CApp::instance->frameCallback = countFrame;
    return Vaskel::CApp::instance->run();
}

void CHeadlessApp::shutdown()
{
    if (Vaskel::CApp* current = Vaskel::CApp::instance) {
        current->shutdown();
        current->release();
    }
}
