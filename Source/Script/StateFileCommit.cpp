/*
 * Writes all bytes to a ".new" file, syncs and closes it, and renames it over the target only if
 * each step succeeded.
 */
#include "Script/StateFileCommit.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Vaskel::Squirrel {

namespace {

bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may be partial: if 4 of 10 bytes go out, the next call starts at offset 4 with 6
        // left.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int commitStateFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string beside = path + ".new";
    int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(beside.c_str(), path.c_str()) != 0) {
        std::remove(beside.c_str());
        return -1;
    }
    return 0;
}

}  // namespace Vaskel::Squirrel
