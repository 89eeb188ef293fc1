#include "CChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

bool CChildProcess::start(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment,
                          const posix_spawn_file_actions_t* actions)
{
    if (arguments.empty() || running()) return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // The child starts with the hang-up's default action even when the tests
    // run where it is ignored (nohup): the game keeps an ignored hang-up
    // ignored, and the tests send it. So too the file size signal, which a
    // test's file size limit ignores here: a program must ignore it itself
    // to live through a write past the limit. And the broken pipe's, which
    // whatever runs the tests may ignore: a program must see to it itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (posix_spawnp(&m_pid, argv[0], actions, &attributes, argv.data(), envp.data()) != 0) m_pid = 0;
    posix_spawnattr_destroy(&attributes);
    return running();
}

int CChildProcess::wait(std::chrono::seconds limit)
{
    m_endingSignal = 0;
    if (!running()) return -1;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            stop();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = 0;
    if (WIFSIGNALED(status)) m_endingSignal = WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CChildProcess::stop()
{
    if (!running()) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
}

bool CChildProcess::sendSignal(int signal)
{
    return running() && kill(m_pid, signal) == 0;
}

std::vector<std::string> CChildProcess::currentEnvironment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
    // A test binary run as a child picks its own tests with a filter: the
    // parent's shard of the test list would leave it none to run.
    for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        removeEntry(entries, sharding);
    return entries;
}

void CChildProcess::removeEntry(std::vector<std::string>& environment, const std::string& name)
{
    const std::string prefix = name + "=";
    std::erase_if(environment, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
}

void CChildProcess::setEntry(std::vector<std::string>& environment, const std::string& name,
                             const std::string& value)
{
    removeEntry(environment, name);
    environment.push_back(name + "=" + value);
}

SChildRun runChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const std::filesystem::path& folder)
{
    SChildRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    CChildProcess child;
    const bool started = child.start(arguments, environment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return run;
    }
    // Read until the child closes its end, so a chatty child never blocks on a full pipe.
    const auto end = std::chrono::steady_clock::now() + TestGuard::kHangGuard;
    char buffer[4096];
    pollfd waiting{fds[0], POLLIN, 0};
    while (std::chrono::steady_clock::now() < end) {
        if (poll(&waiting, 1, 100) <= 0) continue;
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    const auto left =
        std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
    run.status = child.wait(left.count() > 0 ? left : std::chrono::seconds(0));
    return run;
}
