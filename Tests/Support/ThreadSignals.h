#pragma once
// Which threads of a process hold which signals back, read from
// /proc/<pid>/task/<tid>/status: a program's threads other than its first
// must hold back every signal that ends it through its clean-up, so that
// the handler runs on the thread that makes and renames its new files.
#include <sys/types.h>

#include <string>
#include <vector>

namespace ThreadSignals {

// Every signal whose default action ends a process and that a handler can
// take, the faults aside: the ones a program ends by through its clean-up.
std::vector<int> endingSignals();

// In a forked child, as a program starts whatever the test run inherited:
// every one of endingSignals() at its default action and not held back, and
// no core file (SIGQUIT's default writes one).
void startAsAProgram();

// The threads of process pid, its first aside, that do not hold back every
// one of `signals`, each as "<thread id> <name>: <signals not held back>".
std::vector<std::string> threadsNotHolding(pid_t pid, const std::vector<int>& signals);

// How many threads process pid has; 0 when it cannot be read.
std::size_t threadCount(pid_t pid);

}  // namespace ThreadSignals
