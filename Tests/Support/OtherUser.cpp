#include "OtherUser.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildAnswer.h"

namespace OtherUser {

namespace {

// The child's exit status when it could not take the ids asked.
constexpr int kNotSwitched = 125;

// Runs part in a child once `switchIds` took the ids it is to run with
// (false where they could not be taken): its answer as run() gives it.
std::optional<std::string> runInChild(const std::function<bool()>& switchIds,
                                      const std::function<std::string()>& part)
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
        if (!switchIds()) ::_exit(kNotSwitched);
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

}  // namespace

std::optional<std::string> run(const std::function<std::string()>& part, const std::vector<gid_t>& groups)
{
    return runInChild(
        [&] {
            // The groups first: once the user is switched they can no longer be.
            return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(kGroup) == 0 &&
                   ::setuid(kUser) == 0;
        },
        part);
}

bool mayEnter(const std::filesystem::path& folder)
{
    return run([&] { return std::string(::access(folder.c_str(), X_OK) == 0 ? "yes" : "no"); }) == "yes";
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& part)
{
    if (::geteuid() != 0) return part();
    return run(part);
}

std::optional<std::string> runAsRootHoldingOnly(int capability, const std::function<std::string()>& part)
{
    return runInChild(
        [capability] {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
            data[CAP_TO_INDEX(capability)].effective = CAP_TO_MASK(capability);
            data[CAP_TO_INDEX(capability)].permitted = CAP_TO_MASK(capability);
            return ::setgroups(0, nullptr) == 0 && ::syscall(SYS_capset, &header, data) == 0;
        },
        part);
}

}  // namespace OtherUser
