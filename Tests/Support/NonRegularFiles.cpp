/*
 * Supplies the makers that tests run to put something other than a regular file at a path. Each
 * maker takes the path and reports failure by returning false, so a caller must check the result
 * before relying on what stands there. The link kinds reuse the plain makers for their targets,
 * and a trial run decides whether the device kind joins the list.
 */
#include "NonRegularFiles.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace NonRegularFiles {

namespace {

bool makeFifo(const fs::path& at)
{
    return ::mkfifo(at.c_str(), 0666) == 0;
}

// The numbers of /dev/null: a node that, were it ever written, would take
// the bytes and keep nothing.
bool makeDevice(const fs::path& at)
{
    return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// A bound socket's file stays when the socket is closed.
bool makeSocket(const fs::path& at)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array and strcpy checks no length; a path exactly as long as the
    // array is refused too, since its closing null would not fit.
    if (at.native().size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, at.c_str());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0) return false;
    const bool bound = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return bound;
}

bool makeFolder(const fs::path& at)
{
    std::error_code error;
    return fs::create_directory(at, error);
}

fs::path linkedPath(const fs::path& at)
{
    return fs::path(at.string() + ".to");
}

bool makeLink(const fs::path& at, bool (*makeTarget)(const fs::path&))
{
    std::error_code error;
    // The target is made before the link, so the link never dangles: for /t/x the FIFO or folder
    // is /t/x.to.
    if (!makeTarget(linkedPath(at))) return false;
    fs::create_symlink(linkedPath(at), at, error);
    return !error;
}

}  // namespace

std::vector<SKind> kinds()
{
    // The lambdas capture nothing, which lets them convert to the plain function pointer that
    // SKind holds.
    std::vector<SKind> made = {
        {"FIFO", makeFifo},
        {"socket", makeSocket},
        {"folder", makeFolder},
        {"link to a FIFO", [](const fs::path& at) { return makeLink(at, makeFifo); }},
        {"link to a folder", [](const fs::path& at) { return makeLink(at, makeFolder); }},
    };
    // Only where the system lets this process make a device node.
    const fs::path probe = fs::temp_directory_path() / ("vaskel-device-probe-" + std::to_string(::getpid()));
    if (makeDevice(probe)) {
        made.push_back({"character device", makeDevice});
        ::unlink(probe.c_str());
    } else {
        std::printf("no device node case: this process may not make one\n");
    }
    return made;
}

fs::file_type typeAt(const fs::path& at)
{
    std::error_code error;
    // With an error code passed, a path where nothing stands gives file_type::not_found and no
    // exception.
    return fs::symlink_status(at, error).type();
}

}  // namespace NonRegularFiles
