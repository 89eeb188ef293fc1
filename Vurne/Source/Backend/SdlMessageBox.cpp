#include "Backend/SdlMessageBox.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Backend/SdlFunctions.h"
#include "Platform/CStopSignalBlock.h"
#include "Platform/StopSignals.h"
#include "Util/CCoreSettings.h"
#include "Vurne/DesktopMessageBoxes.h"

namespace Vurne {
namespace {

constexpr auto kStopPollInterval = std::chrono::milliseconds(20);

std::mutex ownerMutex;
SDL_Window* boxOwner = nullptr;

Uint32 iconFlag(unsigned style)
{
    switch (style & 0xF0) {
        case Platform::MB_ICONERROR:
            return SDL_MESSAGEBOX_ERROR;
        case Platform::MB_ICONWARNING:
            return SDL_MESSAGEBOX_WARNING;
        default:
            return SDL_MESSAGEBOX_INFORMATION;
    }
}

int showBox(const Platform::SMessageBoxRequest& request)
{
    const std::vector<Platform::SMessageBoxButton> buttons = Platform::messageBoxButtons(request.style);
    const int defaultAnswer = Platform::defaultMessageBoxAnswer(request.style);
    const int escapeAnswer = Platform::messageBoxEscapeAnswer(request.style);
    std::vector<SDL_MessageBoxButtonData> data;
    for (const Platform::SMessageBoxButton& button : buttons) {
        Uint32 flags = 0;
        if (button.answer == defaultAnswer) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (button.answer == escapeAnswer) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{flags, button.answer, button.label});
    }
    SDL_MessageBoxData box{};
    box.flags = iconFlag(request.style) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    {
        std::lock_guard lock(ownerMutex);
        box.window = boxOwner && request.owner == boxOwner ? boxOwner : nullptr;
    }
    box.title = request.caption.c_str();
    box.message = request.text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int answer = 0;
    std::string failure;
    if (!LoadSdl(failure) || SDL_ShowMessageBox(&box, &answer) != 0 || answer <= 0) {
        // No dialog could be shown (or it was closed without a button): the
        // text still reaches the log, printed as data, and the default answers.
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return defaultAnswer;
    }
    return answer;
}

// The processes whose parent is this one (from /proc: each entry's stat
// holds the parent's id after the name in parentheses).
std::set<pid_t> childProcesses()
{
    std::set<pid_t> children;
    const pid_t self = getpid();
    DIR* folder = opendir("/proc");
    if (!folder) return children;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + nameEnd + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            children.insert(static_cast<pid_t>(pid));
    }
    closedir(folder);
    return children;
}

// Shows the box while a thread of its own watches for a stop signal; on
// one, every process started since the box opened (SDL's dialog) is ended,
// SDL returns, and so does the box.
int showUntilStopped(const Platform::SMessageBoxRequest& request)
{
    const std::set<pid_t> before = childProcesses();
    std::atomic<bool> done{false};
    // The watcher holds the ending signals back: the thread that makes and
    // renames new files takes them.
    std::optional<Platform::CStopSignalBlock> heldFromWatcher(std::in_place);
    std::thread watcher([&] {
        while (!done.load()) {
            if (Platform::PendingStopSignal() != 0) {
                for (pid_t child : childProcesses()) {
                    if (before.count(child) == 0) kill(child, SIGKILL);
                }
            }
            std::this_thread::sleep_for(kStopPollInterval);
        }
    });
    heldFromWatcher.reset();
    const int answer = showBox(request);
    done.store(true);
    watcher.join();
    return answer;
}

}  // namespace

Platform::MessageBoxPresenter MakeSdlMessageBoxPresenter()
{
    return [](const Platform::SMessageBoxRequest& request) { return showUntilStopped(request); };
}

void SetSdlMessageBoxOwner(SDL_Window* window)
{
    std::lock_guard lock(ownerMutex);
    boxOwner = window;
}

bool InstallDesktopMessageBoxes()
{
    const CCoreSettings settings = CCoreSettings::fromEnvironment();
    if (settings.video() == CCoreSettings::EVideo::Headless || !settings.hasDisplay()) return false;
    Platform::setMessageBoxPresenter(MakeSdlMessageBoxPresenter());
    return true;
}

}  // namespace Vurne
