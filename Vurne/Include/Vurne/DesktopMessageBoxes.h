#pragma once
// Message boxes on the desktop. Without a presenter a box goes to standard
// error; where a display is at hand (and the run is not headless) boxes are
// SDL dialogs instead, from start-up on, owned by the game window while it
// exists. A presenter installed over this one (the game's GTK boxes) keeps
// it as its fallback.
namespace Vurne {

// Installs the desktop presenter when a display is at hand; true when it did.
bool InstallDesktopMessageBoxes();

}  // namespace Vurne
