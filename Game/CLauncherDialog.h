#pragma once
// CLauncherDialog: the launcher window on the desktop (GTK 3): the banner,
// the screen mode, the resolution list, the photosensitivity box, the
// system information, the manual and save-folder buttons, and Start Game
// and Quit. It shows the model's choices and hands the player's back to it.
namespace Game {

class CLauncherModel;

class CLauncherDialog {
public:
    static constexpr int kQuit = 0;
    static constexpr int kStart = 1;
    static constexpr int kFailed = -1;  // the window could not be made

    // True when this program has the dialog and a display to show it on.
    static bool isAvailable();

    // Shows the dialog and returns when the player closes it: kStart after
    // Start Game (the model then holds the chosen values), kQuit after Quit,
    // Esc or the close box, kFailed when the desktop could not be reached.
    static int run(CLauncherModel& model);
};

}  // namespace Game
