#include "Platform/MessageBox.h"

#include <cstdio>
#include <mutex>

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

}  // namespace

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard lock(presenterMutex);
    std::swap(currentPresenter, presenter);
    return presenter;
}

int defaultMessageBoxAnswer(unsigned style)
{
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

int messageBox(void* owner, const std::string& text, const std::string& caption, unsigned style)
{
    MessageBoxPresenter presenter;
    {
        std::lock_guard lock(presenterMutex);
        presenter = currentPresenter;
    }
    if (presenter) return presenter({owner, text, caption, style});
    // The text is printed as data, never as a format.
    std::fprintf(stderr, "[%s] %s: %s\n", iconLabel(style), caption.c_str(), text.c_str());
    std::fflush(stderr);
    return defaultMessageBoxAnswer(style);
}

}  // namespace Platform
