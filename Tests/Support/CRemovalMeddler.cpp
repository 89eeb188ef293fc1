/*
 * Registers a hook for the lifetime of the object and uses it to replace files in the middle of
 * their removal. Each hook call reaches meddle(), which matches name and step and lets
 * renameFileOnto() do at most one replacement, then records a count or a failure. The hook is a
 * single shared setting that the destructor clears, so only one meddler should live at a time.
 */
#include "CRemovalMeddler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr const char* kMeddlersFile = ".meddler.tmp";

// Writes `contents` to a new file in the folder and renames it onto `name`:
// "" or why not.
std::string renameFileOnto(int folder, const std::string& name, const std::string& contents)
{
    // Writing under another name first means the rename puts a complete, different file at the
    // target in one step. O_EXCL makes a leftover of this name an error instead of reusing it.
    const int file = ::openat(folder, kMeddlersFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) return std::string("cannot make the meddler's file: ") + std::strerror(errno);
    const bool written =
        ::write(file, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    ::close(file);
    if (!written) return "cannot write the meddler's file";
    if (::renameat(folder, kMeddlersFile, folder, name.c_str()) != 0)
        return std::string("cannot rename the meddler's file: ") + std::strerror(errno);
    return {};
}

}  // namespace

CRemovalMeddler::CRemovalMeddler(std::string start, std::vector<SMeddling> meddlings)
    : m_start(std::move(start)), m_meddlings(std::move(meddlings)), m_met(m_meddlings.size(), false)
{
    Platform::setHeldRemovalHook([this](int folder, const std::string& removed,
                                        Platform::EHeldRemovalStep step) { meddle(folder, removed, step); });
}

CRemovalMeddler::~CRemovalMeddler()
{
    Platform::setHeldRemovalHook({});
}

void CRemovalMeddler::meddle(int folder, const std::string& name, Platform::EHeldRemovalStep step)
{
    // A prefix test: rfind from position 0 can match only at the start.
    if (name.rfind(m_start, 0) != 0) return;
    for (std::size_t i = 0; i < m_meddlings.size(); ++i) {
        if (m_met[i] || m_meddlings[i].step != step) continue;
        // Marked before the attempt, so a failed meddling is not tried again. With two meddlings
        // for the same step, the first matching call performs one and the next call the other.
        m_met[i] = true;
        if (std::string failure = renameFileOnto(folder, name, m_meddlings[i].contents); !failure.empty())
            m_failure = failure;
        else
            ++m_done;
        return;
    }
}
