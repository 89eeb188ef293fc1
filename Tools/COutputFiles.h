#pragma once
// COutputFiles: the files that one run of a tool makes, each taking the
// place of the file at its path only once every one of them has been
// written whole. Each file's bytes go to a new file beside its path
// (Platform::CFileReplacement), so that a full disk, a file size limit or a
// path that may not be replaced (a FIFO, a device, a folder, a file its user
// may not write) leaves every old file as it was and no new file behind;
// a symbolic link at a path is replaced itself, never written through. A
// glyph table and its pages, or a model and its motions, are thus never
// left half new and half old by such a failure.
//
// The commit puts every file on the disk, then looks at every path for the
// last time, and renames the new files over their paths only once all of
// them passed, with the stop signals held back: a path that changed
// meanwhile (a folder put there) leaves every old file as it was, and a
// signal never ends the tool between two renames. A crash or a power cut
// between two renames can still leave some files new and the others old.
//
// Failures are named on standard error as "TOOL: cannot write PATH: REASON".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/CFileReplacement.h"

class COutputFiles {
public:
    // `tool` is the prefix of the lines that name a failure.
    explicit COutputFiles(std::string tool);
    // The new files that did not take their paths' places are removed.
    ~COutputFiles();
    COutputFiles(const COutputFiles&) = delete;
    COutputFiles& operator=(const COutputFiles&) = delete;

    // Writes `size` bytes as the new contents of path; false (the failure
    // named) when they could not all be written.
    bool add(const std::filesystem::path& path, const void* data, std::size_t size);
    bool add(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
    // Puts every file added in its path's place: false (the failure named)
    // when one cannot be put on the disk or its path may no longer be
    // replaced, and then every old file stays. A rename that fails after
    // others were done (which the checks before make all but impossible)
    // is named too, and keeps the old files of that path and those after.
    bool commit();

    // What runs once every file is on the disk, before the paths are looked
    // at for the last time: tests put something at a path there.
    void setSyncedHook(std::function<void()> synced) { m_synced = std::move(synced); }

private:
    bool fail(const std::filesystem::path& path, const std::string& reason) const;

    std::string m_tool;
    std::vector<std::unique_ptr<Platform::CFileReplacement>> m_files;
    std::function<void()> m_synced;
};
