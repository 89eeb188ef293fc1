/*
 * Asks the user a question through an installed presenter, or prints it to stderr and answers with
 * the default button. messageBox checks for a stop signal before and after the box, and a stop
 * makes the answer 0 whatever was chosen. The button list and the escape answer derive from the
 * same style bits, which lets a presenter agree with the defaults used here.
 */
#include "Platform/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "Platform/StopSignals.h"

namespace Platform {

namespace {

std::mutex presenterMutex;
MessageBoxPresenter currentPresenter;

const char* iconLabel(unsigned style)
{
    switch (style & 0xF0) {
        case MB_ICONERROR:
            return "error";
        case MB_ICONQUESTION:
            return "question";
        case MB_ICONWARNING:
            return "warning";
        case MB_ICONINFORMATION:
            return "information";
        default:
            return "message";
    }
}

// The text is printed as data, never as a format.
void printBox(const SMessageBoxRequest& request)
{
    std::fprintf(stderr, "[%s] %s: %s\n", iconLabel(request.style), request.caption.c_str(),
                 request.text.c_str());
    std::fflush(stderr);
}

}  // namespace

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard lock(presenterMutex);
    // The swap leaves the old presenter in the parameter, so the caller gets it back and can
    // restore it later.
    std::swap(currentPresenter, presenter);
    return presenter;
}

bool hasMessageBoxPresenter()
{
    std::lock_guard lock(presenterMutex);
    return static_cast<bool>(currentPresenter);
}

int defaultMessageBoxAnswer(unsigned style)
{
    // The style packs its choices into separate hex digits: buttons in the lowest, icon in the
    // next, default button in the third. MB_YESNO with MB_DEFBUTTON2 therefore gives IDNO.
    const bool second = (style & 0xF00) == MB_DEFBUTTON2;
    switch (style & 0xF) {
        case MB_OKCANCEL:
            return second ? IDCANCEL : IDOK;
        case MB_YESNOCANCEL:
        case MB_YESNO:
            return second ? IDNO : IDYES;
        default:
            return IDOK;
    }
}

std::vector<SMessageBoxButton> messageBoxButtons(unsigned style)
{
    switch (style & 0xF) {
        case MB_OKCANCEL:
            return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_YESNOCANCEL:
            return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO:
            return {{IDYES, "Yes"}, {IDNO, "No"}};
        default:
            return {{IDOK, "OK"}};
    }
}

int messageBoxEscapeAnswer(unsigned style)
{
    const std::vector<SMessageBoxButton> buttons = messageBoxButtons(style);
    for (const SMessageBoxButton& button : buttons) {
        if (button.answer == IDCANCEL) return IDCANCEL;
    }
    // A lone OK button is also the escape answer; Yes/No has no neutral choice, so 0 says that
    // escape answers nothing.
    return buttons.size() == 1 ? buttons.front().answer : 0;
}

int messageBox(void* owner, const std::string& text, const std::string& caption, unsigned style)
{
    const SMessageBoxRequest request{owner, text, caption, style};
    // A box asked for while a stop signal waits is not shown: the game stops.
    if (IsGameStopped() || PendingStopSignal() != 0) {
        printBox(request);
        if (!IsGameStopped()) StopGame(PendingStopSignal());
        return 0;
    }
    MessageBoxPresenter presenter;
    {
        // Copied so that the presenter runs without the lock: it may block for long, and may
        // itself call setMessageBoxPresenter without deadlock.
        std::lock_guard lock(presenterMutex);
        presenter = currentPresenter;
    }
    int answer = 0;
    if (presenter) {
        BeginModalWait();
        answer = presenter(request);
        EndModalWait();
    } else {
        printBox(request);
        answer = defaultMessageBoxAnswer(style);
    }
    // A stop signal that came while the box was up ends the box and the game.
    if (const int signal = PendingStopSignal()) {
        StopGame(signal);
        return 0;
    }
    return answer;
}

}  // namespace Platform
