#include "Platform/RegularFileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Platform {

namespace {

// Gives up a step that failed: descriptor (when one was opened) closed, the
// system's words for errno in failure, errno kept for the caller.
int fail(int descriptor, std::string& failure)
{
    const int error = errno;
    if (descriptor >= 0) ::close(descriptor);
    errno = error;
    failure = std::strerror(error);
    return -1;
}

int refuseNonRegular(int descriptor, std::string& failure)
{
    if (descriptor >= 0) ::close(descriptor);
    failure = kNotARegularFile;
    return -1;
}

}  // namespace

int openRegularFileForReading(const std::filesystem::path& path, std::string& failure)
{
    failure.clear();
    // Only looked at: a device may act on being opened (a tape rewinds, a
    // serial line is raised), so one seen here is never opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return fail(-1, failure);
    if (!S_ISREG(status.st_mode)) return refuseNonRegular(-1, failure);
    // Whatever was put at the path since the look is opened without waiting
    // and judged by what the descriptor holds.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return fail(-1, failure);
    if (::fstat(descriptor, &status) != 0) return fail(descriptor, failure);
    if (!S_ISREG(status.st_mode)) return refuseNonRegular(descriptor, failure);
    // The regular file's reads then wait for the disk as reads do.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(descriptor, failure);
    return descriptor;
}

}  // namespace Platform
