#pragma once
// What may stand at a path besides a regular file, made for tests of what
// writes refuse to replace: each kind, its name for a trace, and how to make
// it. A kind that the system refuses here (a device node where the process
// may not make one) is left out.
#include <filesystem>
#include <string>
#include <vector>

namespace NonRegularFiles {

struct SKind {
    std::string name;
    // Makes the thing at `at`; a link kind also makes what it leads to,
    // beside `at` under `at`'s name with ".to" added.
    bool (*make)(const std::filesystem::path& at);
};

// A FIFO, a character device with /dev/null's numbers (where the process
// may make one), a socket, a folder, and links to a FIFO and to a folder.
std::vector<SKind> kinds();

// The type of what stands at `at`, its links not followed.
std::filesystem::file_type typeAt(const std::filesystem::path& at);

}  // namespace NonRegularFiles
