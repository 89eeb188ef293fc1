#pragma once
// Message boxes as GTK dialogs: the text laid out with the desktop's fonts
// (Japanese included), the caption as the window's title, and the buttons,
// default button, Escape answer and icon of the Windows style bits. A stop
// signal ends the box. Where GTK cannot start (or a box is asked for off the
// main thread), the box goes to the presenter that was installed before:
// SDL's dialog, or standard error.
#include "Platform/MessageBox.h"

namespace Game {

// The presenter over `fallback`. Call on the main thread: GTK is used there
// only.
Platform::MessageBoxPresenter makeGtkMessageBoxPresenter(Platform::MessageBoxPresenter fallback);

// Installs the GTK presenter over the current one; false (nothing changed)
// when this program was built without GTK.
bool installGtkMessageBoxes();

}  // namespace Game
