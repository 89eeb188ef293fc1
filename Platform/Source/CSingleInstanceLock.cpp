#include "Platform/CSingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Platform/UserFolders.h"

namespace Platform {

namespace {

const char* xdgRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/' ? runtime : nullptr;
}

// The per-user folder that holds the lock files.
std::string runtimeFolder()
{
    if (const char* runtime = xdgRuntimeFolder()) return runtime;
    // Without a runtime folder: a private folder of this user inside the
    // temporary folder, refused when someone else owns it or may write it.
    const std::string folder = tempFolder() + "vaskel-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    return folder;
}

bool isPrivateFolder(const std::string& folder)
{
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    return status.st_uid == getuid() && (status.st_mode & 0022) == 0;
}

std::string fileNameFor(const std::string& mutexName)
{
    std::string name;
    for (char c : mutexName) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
        name += safe ? c : '_';
    }
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name + ".lock";
}

}  // namespace

CSingleInstanceLock::~CSingleInstanceLock()
{
    release();
}

std::string CSingleInstanceLock::lockFilePath(const std::string& mutexName)
{
    return runtimeFolder() + "/" + fileNameFor(mutexName);
}

CSingleInstanceLock::EResult CSingleInstanceLock::acquire(const std::string& mutexName)
{
    release();
    const std::string folder = runtimeFolder();
    if (!xdgRuntimeFolder() && !isPrivateFolder(folder)) return EResult::Failed;
    const std::string path = folder + "/" + fileNameFor(mutexName);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return EResult::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? EResult::AlreadyRunning : EResult::Failed;
    }
    m_fd = fd;
    return EResult::Acquired;
}

void CSingleInstanceLock::release()
{
    if (m_fd >= 0) close(m_fd);  // closing drops the lock; the file stays for the next start
    m_fd = -1;
}

}  // namespace Platform
