#pragma once
// Message boxes before the game window exists. Until then a box goes to
// standard error; where a display is at hand (and the run is not headless)
// the boxes of start-up are desktop dialogs instead. The window's own
// presenter takes over while the window exists.
namespace Vurne {

// Installs the desktop presenter when a display is at hand; true when it did.
bool InstallDesktopMessageBoxes();

}  // namespace Vurne
