#include "Backend/SdlMessageBox.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Backend/SdlFunctions.h"
#include "Core/CCoreSettings.h"
#include "Vurne/DesktopMessageBoxes.h"

namespace Vurne {
namespace {

struct SButton {
    int answer;
    const char* label;
};

std::vector<SButton> buttonsFor(unsigned style)
{
    switch (style & 0xF) {
        case Platform::MB_OKCANCEL:
            return {{Platform::IDOK, "OK"}, {Platform::IDCANCEL, "Cancel"}};
        case Platform::MB_YESNOCANCEL:
            return {{Platform::IDYES, "Yes"}, {Platform::IDNO, "No"}, {Platform::IDCANCEL, "Cancel"}};
        case Platform::MB_YESNO:
            return {{Platform::IDYES, "Yes"}, {Platform::IDNO, "No"}};
        default:
            return {{Platform::IDOK, "OK"}};
    }
}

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

int showBox(const Platform::SMessageBoxRequest& request, SDL_Window* window)
{
    const std::vector<SButton> buttons = buttonsFor(request.style);
    const int defaultAnswer = Platform::defaultMessageBoxAnswer(request.style);
    std::vector<SDL_MessageBoxButtonData> data;
    for (const SButton& button : buttons) {
        Uint32 flags = 0;
        if (button.answer == defaultAnswer) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape answers Cancel, or OK when that is the only button (as on Windows).
        const bool escape = button.answer == Platform::IDCANCEL || buttons.size() == 1;
        if (escape) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{flags, button.answer, button.label});
    }
    SDL_MessageBoxData box{};
    box.flags = iconFlag(request.style) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = request.owner == window ? window : nullptr;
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

}  // namespace

Platform::MessageBoxPresenter MakeSdlMessageBoxPresenter(SDL_Window* window)
{
    return [window](const Platform::SMessageBoxRequest& request) { return showBox(request, window); };
}

bool InstallDesktopMessageBoxes()
{
    const CCoreSettings settings = CCoreSettings::fromEnvironment();
    if (settings.video() == CCoreSettings::EVideo::Headless || !settings.hasDisplay()) return false;
    Platform::setMessageBoxPresenter(MakeSdlMessageBoxPresenter(nullptr));
    return true;
}

}  // namespace Vurne
