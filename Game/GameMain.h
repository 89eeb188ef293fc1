#pragma once
// The process entry of the game: single instance, command line, the
// archive key, "Setting.ini" from "system.npk", the archives to mount, the
// application with the game layer's hooks, the main loop and the teardown.
namespace Game {

// 0 after a normal run or a handled failure; -1 when another instance runs.
int gameMain(int argc, char** argv);

}  // namespace Game
