#pragma once
// Opening a file named by a path for reading, only when it is a regular
// file, and never waiting: what stands at the path is looked at first, so a
// FIFO or a device seen there is never opened; it is then opened without
// blocking and checked again on the descriptor, so a FIFO or a device put
// there after the look is refused instead of waited on (opening a FIFO for
// reading otherwise waits for a writer, for ever when none comes). Reading
// files, the engine's file system, its archives, its copies' sources and its
// input script all open their files this way.
#include <filesystem>
#include <string>

namespace Platform {

// The reason openRegularFileForReading gives for anything but a regular
// file (a folder, a FIFO, a device, a socket), its links followed.
inline constexpr const char* kNotARegularFile = "not a regular file";

// A descriptor of the regular file at path, open for reading with blocking
// reads and closed on exec, which the caller closes; or -1, with why in
// `failure`: the system's words when it cannot be looked at or opened
// (errno then says which), or kNotARegularFile.
int openRegularFileForReading(const std::filesystem::path& path, std::string& failure);

}  // namespace Platform
