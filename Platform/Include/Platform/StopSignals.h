#pragma once
// SIGINT (Ctrl+C), SIGTERM and SIGHUP (the terminal was closed) ask the game
// to end, as the window's close button does. The handler only records the request: the message pump turns
// it into the close request (WM_CLOSE), so the game ends its normal way (the
// script's close callback decides; saves finish; the last frame and the
// captured sound are written). A modal wait (a message box, the launcher)
// holds the pump up, so it ends on the request itself, and the game ends with
// it whatever its script would answer.
//
// A signal while an earlier one still waits (the game does not react: a
// script that never yields, a box that cannot be ended), while the close
// request of an earlier one is being answered (its close callback runs, and
// shows no box), after the game went on from the close request of an earlier
// one (its script refused to end), or once the game is ending after one, ends
// the process at once by the signal's default action: as a second Ctrl+C
// ends any terminal program. The named new files of saves still open (where
// the file system makes no unnamed ones) are removed first. A hang-up that the game was started to ignore
// (nohup) stays ignored.
//
// Every other signal whose default action ends the process and that a
// handler can take (SIGQUIT, SIGUSR1, SIGALRM, the real-time signals and the
// like; not SIGKILL, nor a fault such as SIGSEGV or SIGABRT) ends it the
// same way: the named new files first, then the signal's default action; one
// the game was started to ignore stays ignored. SIGPIPE is ignored: a message
// to a closed standard error fails instead of ending the game with its saves.
// The threads the game starts hold all of these back (see CStopSignalBlock),
// so the handler runs on the thread that makes and renames new files.
namespace Platform {

// Installs the handlers above; the program does so once, first.
void InstallStopSignals();

// The number of the signal whose request waits; 0 when none waits. Modal
// waits poll it and end when it is not 0.
int PendingStopSignal();

// The message pump takes the waiting request (and answers it with the close
// request): its signal number, or 0 when none waits or the game is stopped.
int TakeStopRequest();

// The message pump starts a frame, every message before it handled: a
// signal's close request taken before it that did not end the game (no
// quit is posted) was refused by the game's script, and the next signal
// ends the process at once.
void MarkFrameStarted();

// A message box is up from BeginModalWait to EndModalWait: a signal while
// the close request is being answered ends the box (and the game with it,
// the normal way) instead of the process.
void BeginModalWait();
void EndModalWait();

// Ends the game on the waiting request (a modal wait that it ended calls
// this): the quit is posted, and no message box is shown from now on.
void StopGame(int signal);

// True once StopGame ran.
bool IsGameStopped();

// The exit status of a game that a signal stopped: 128 + the signal's number
// (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP), as a shell reports such
// an end.
int StoppedExitStatus();

// The message pump reported the quit: the game is ending, and a signal after
// an earlier one ends the process at once.
void MarkGameEnding();

// Forgets every request and state of the run (the handler stays); for tests.
void ResetStopSignals();

}  // namespace Platform
