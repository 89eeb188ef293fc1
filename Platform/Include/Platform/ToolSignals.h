#pragma once
// How a command-line tool ends on a signal without leaving litter. A stop
// signal (SIGINT from Ctrl+C, SIGTERM, SIGHUP when the terminal is closed)
// first removes the named new files of the tool's replacements that have not
// ended (see CFileReplacement: an unnamed new file needs nothing, it goes
// with the process), then ends the tool by the same signal, its default
// action, so that a shell or a loop that runs the tool sees it stopped by
// it and stops too. Every other signal whose default action ends the
// process and that a handler can take (SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE,
// the real-time signals and the like) ends the tool the same way; SIGKILL
// and the faults (SIGSEGV, SIGABRT and the like) do not. A signal the tool
// was started to ignore (nohup, a job started in the background by a script)
// stays ignored. The threads a tool starts hold all of these back (see
// CStopSignalBlock), so the handler runs on the thread that makes and
// renames new files. A write past
// the file size limit (ulimit -f) fails with "File too large", which the
// tool names, instead of killing it.
namespace Platform {

// Installs the above; a tool calls it once, first.
void InstallToolSignals();

}  // namespace Platform
