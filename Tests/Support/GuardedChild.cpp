#include "GuardedChild.h"

#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace GuardedChild {

namespace {

// What part returned; an exception never leaves the child, which would
// otherwise go on with the rest of the test as a second copy of it.
std::string answerOf(const std::function<std::string()>& part)
{
    try {
        return part();
    } catch (const std::exception& exception) {
        return std::string("threw: ") + exception.what();
    } catch (...) {
        return "threw";
    }
}

void writeAll(int descriptor, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(descriptor, text.data() + done, text.size() - done);
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

std::string readAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

}  // namespace

std::string run(const std::function<std::string()>& part, unsigned guardSeconds)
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
        ::alarm(guardSeconds);  // default action: the child ends
        writeAll(channel[1], answerOf(part));
        ::_exit(0);
    }
    ::close(channel[1]);
    const std::string answer = readAll(channel[0]);
    ::close(channel[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return "the child was lost";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return answer;
}

}  // namespace GuardedChild
