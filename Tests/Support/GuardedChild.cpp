/*
 * Forks a child that runs the part under an alarm and sends its text back through a pipe, which
 * the parent drains before it collects the exit status.
 */
#include "GuardedChild.h"

#include <sys/wait.h>
#include <unistd.h>

#include "ChildAnswer.h"

namespace GuardedChild {

std::string run(const std::function<std::string()>& part)
{
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe for the child";
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return "no child";
    }
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(TestGuard::kHangGuardSeconds);  // default action: the child ends
        ChildAnswer::send(channel[1], part);
        ::_exit(0);
    }
    ::close(channel[1]);
    // Read before waitpid: a child whose answer overfills the pipe blocks until someone reads, and
    // waiting first would leave both stuck.
    const std::string answer = ChildAnswer::receive(channel[0]);
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return "the child was lost";
    // A signal takes precedence over whatever text arrived before it.
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return answer;
}

}  // namespace GuardedChild
