#include "HeldOpen.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "ChildAnswer.h"
#include "TestGuard.h"

namespace HeldOpen {

namespace {

// The filter looks at the calls of the architecture this test is built for;
// a call made another way (a 32-bit call on x86-64) goes on unheld.
#if defined(__x86_64__)
constexpr uint32_t kAuditArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArchitecture = 0;  // not known here: nothing is held
#endif

// Every open and openat of the process waits for the listener's answer;
// all else goes on. Newer architectures (arm64) have no open call at all.
int installHoldingFilter()
{
    if (kAuditArchitecture == 0) return -1;
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_open
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 2, 0),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return static_cast<int>(
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

// Passes descriptor (or, when it is -1, only a byte) over the socket.
void sendDescriptor(int socket, int descriptor)
{
    char byte = 0;
    iovec part{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    }
    ::sendmsg(socket, &message, 0);
}

int receiveDescriptor(int socket)
{
    char byte = 0;
    iovec part{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(socket, &message, 0) <= 0) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS) return -1;
    int descriptor = -1;
    std::memcpy(&descriptor, CMSG_DATA(header), sizeof(int));
    return descriptor;
}

// What the serving found out besides the child's answer.
struct SServed {
    bool changed = false;  // the path was opened, and `change` ran
    bool refused = false;  // the system does not let this process read the child's memory
};

// The path an open held in process `pid` names; nothing when the system
// refuses to let this process read it (ptrace's access rules, a sandbox).
std::optional<std::string> heldPath(pid_t pid, const seccomp_data& call)
{
    const uint64_t address = call.nr == __NR_openat ? call.args[1] : call.args[0];
    char bytes[PATH_MAX] = {};
    iovec local{bytes, sizeof bytes - 1};
    iovec remote{reinterpret_cast<void*>(address), sizeof bytes - 1};
    if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0)
        return errno == EPERM || errno == ENOSYS ? std::nullopt : std::optional<std::string>("");
    return std::string(bytes);
}

// Serves the child's held opens until it closes its end of `answers`,
// running `change` at the first open of path; what the child wrote.
std::string serve(int listener, int answers, const std::string& path, const std::function<void()>& change,
                  SServed& served)
{
    seccomp_notif_sizes sizes{};
    if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) return "no notification sizes";
    std::vector<char> requestBytes(std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<char> responseBytes(
        std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    std::string answer;
    for (;;) {
        pollfd watched[] = {{listener, POLLIN, 0}, {answers, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) continue;
        if (watched[0].revents & POLLIN) {
            std::fill(requestBytes.begin(), requestBytes.end(), 0);
            auto* request = reinterpret_cast<seccomp_notif*>(requestBytes.data());
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, request) == 0) {
                if (!served.changed && !served.refused) {
                    const std::optional<std::string> opened = heldPath(request->pid, request->data);
                    served.refused = !opened;
                    if (opened == path) {
                        served.changed = true;
                        change();
                    }
                }
                std::fill(responseBytes.begin(), responseBytes.end(), 0);
                auto* response = reinterpret_cast<seccomp_notif_resp*>(responseBytes.data());
                response->id = request->id;
                response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
                ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, response);
            }
        }
        if (watched[1].revents & (POLLIN | POLLHUP)) {
            char bytes[4096];
            const ssize_t got = ::read(answers, bytes, sizeof bytes);
            if (got <= 0) return answer;
            answer.append(bytes, static_cast<std::size_t>(got));
        }
    }
}

}  // namespace

std::optional<std::string> run(const std::filesystem::path& path, const std::function<void()>& change,
                               const std::function<std::string()>& part)
{
    int sockets[2];
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return std::nullopt;
    if (::pipe(channel) != 0) {
        ::close(sockets[0]);
        ::close(sockets[1]);
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(sockets[0]);
        ::close(channel[0]);
        const int listener = installHoldingFilter();
        // Passed on before any open, which would wait for a listener
        // nobody serves yet.
        sendDescriptor(sockets[1], listener);
        if (listener < 0) ::_exit(0);
        ::close(listener);
        ::close(sockets[1]);
        ::alarm(TestGuard::kHangGuardSeconds);  // default action: the child ends
        ChildAnswer::send(channel[1], part);
        ::_exit(0);
    }
    ::close(sockets[1]);
    ::close(channel[1]);
    std::optional<std::string> answer;
    const int listener = child > 0 ? receiveDescriptor(sockets[0]) : -1;
    ::close(sockets[0]);
    SServed served;
    if (listener >= 0) {
        answer = serve(listener, channel[0], path.string(), change, served);
        ::close(listener);
    }
    ::close(channel[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && answer)
        answer = "killed by signal " + std::to_string(WTERMSIG(status));
    // The child's opens went on unchanged: what it answered says nothing.
    if (served.refused) return std::nullopt;
    if (answer && !served.changed && answer->rfind("killed", 0) != 0) answer = "not opened";
    return answer;
}

}  // namespace HeldOpen
