#pragma once
// Message boxes with the Windows style bits and answers. The program
// installs a presenter that shows a real dialog while a display exists;
// without one the text goes to standard error and the default button is the
// answer. Texts are UTF-8 and shown unchanged.
//
// A stop signal (Platform/StopSignals.h) ends a box: the presenter returns
// as soon as one waits, the box answers 0 (no button) and the game stops.
// Once it is stopped, boxes go to standard error only, and answer 0.
#include <functional>
#include <string>
#include <vector>

namespace Platform {

// Buttons (low four bits of the style).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
// Icons.
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
// Default button: the second one instead of the first.
constexpr unsigned MB_DEFBUTTON2 = 0x100;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct SMessageBoxRequest {
    void* owner = nullptr;  // the window the box belongs to, or null
    std::string text;
    std::string caption;
    unsigned style = MB_OK;
};

// Shows the box and returns the answer (one of the ID* values); returns
// early, with any answer, when a stop signal waits.
using MessageBoxPresenter = std::function<int(const SMessageBoxRequest&)>;

// Installs the presenter (an empty one restores standard error); returns the previous one.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);

// True while a presenter is installed.
bool hasMessageBoxPresenter();

// Shows a message box through the presenter, or writes it to standard error.
int messageBox(void* owner, const std::string& text, const std::string& caption, unsigned style);

// The answer of the box's default button for its style.
int defaultMessageBoxAnswer(unsigned style);

struct SMessageBoxButton {
    int answer;
    const char* label;
};

// The box's buttons for its style, from left to right.
std::vector<SMessageBoxButton> messageBoxButtons(unsigned style);

// The answer of Escape and of the close box: Cancel where the box has it,
// OK where OK is the only button; 0 where the player must choose (Yes or No).
int messageBoxEscapeAnswer(unsigned style);

}  // namespace Platform
