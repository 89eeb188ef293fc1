#pragma once
// The process entry of the game: single instance, command line, the
// archive key, "Setting.ini" from "system.npk", the archives to mount, the
// application with the game layer's hooks, the main loop and the teardown.
namespace Game {

// 0 after a normal run (or the player quit the launcher); 1 when start-up
// failed or a script error stopped the game; -1 when another copy runs;
// 128 + the signal's number when SIGINT, SIGTERM or SIGHUP ended a message box or
// the launcher, and the game with it.
int gameMain(int argc, char** argv);

}  // namespace Game
