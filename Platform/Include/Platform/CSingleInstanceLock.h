#pragma once
// The named mutex that keeps a second copy of the game from starting: an
// exclusive lock on a file named after the mutex, in the user's runtime
// folder (XDG_RUNTIME_DIR, else a per-user folder in the temporary folder).
// The file is opened without following links and readable by its owner
// only, so another user can neither hold nor redirect it. The lock goes with
// the object (or the process).
#include <string>

namespace Platform {

class CSingleInstanceLock {
public:
    enum class EResult { Acquired, AlreadyRunning, Failed };

    CSingleInstanceLock() = default;
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // Takes the lock for the name (any text; unsafe characters of a file
    // name are replaced). A held lock is given back first.
    EResult acquire(const std::string& mutexName);
    void release();
    bool isHeld() const { return m_fd >= 0; }

    // The lock file's path for a name (the folder is created when missing).
    static std::string lockFilePath(const std::string& mutexName);

private:
    int m_fd = -1;
};

}  // namespace Platform
