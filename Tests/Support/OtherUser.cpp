#include "OtherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildAnswer.h"

namespace OtherUser {

namespace {

// The child's exit status when it could not become the other user.
constexpr int kNotSwitched = 125;

}  // namespace

std::optional<std::string> run(const std::function<std::string()>& part)
{
    if (::geteuid() != 0) return std::nullopt;
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        // The groups first: once the user is switched they can no longer be.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kUser) != 0)
            ::_exit(kNotSwitched);
        ChildAnswer::send(channel[1], part);
        ::_exit(0);
    }
    ::close(channel[1]);
    const std::string answer = ChildAnswer::receive(channel[0]);
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return "the child was lost";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNotSwitched) return std::nullopt;
    return answer;
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& part)
{
    if (::geteuid() != 0) return part();
    return run(part);
}

}  // namespace OtherUser
