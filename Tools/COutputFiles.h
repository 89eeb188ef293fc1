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
// Failures are named on standard error as "TOOL: cannot write PATH: REASON".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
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
    // Puts every file added in its path's place, in the order added; false
    // (the failure named) at the first that cannot take it, whose old file,
    // and the old files of those after it, then stay.
    bool commit();

    // Lets a write past the file size limit (ulimit -f) fail with "File too
    // large", which is named and undoes the new files, where the signal it
    // raises would otherwise end the tool with its new files left behind.
    static void surviveFileSizeLimit();

private:
    bool fail(const std::filesystem::path& path, const std::string& reason) const;

    std::string m_tool;
    std::vector<std::unique_ptr<Platform::CFileReplacement>> m_files;
};
