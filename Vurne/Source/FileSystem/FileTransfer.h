#pragma once
// The file system's copy and move of plain files. A copy is written to a new
// file beside its destination, which takes the destination's place only
// once it is whole and on the disk (Platform/CFileReplacement.h). A copy
// that keeps what is at the destination, and every move, takes the
// destination's name only where it is free at that very moment: a file that
// appears there while the copy runs is kept, and the answer says the
// destination exists.
#include <filesystem>
#include <functional>
#include <string>

namespace Vurne::FileTransfer {

// What runs while a copy or a move is underway, after the destination was
// found free (or replaceable) for the last time and before the file takes
// its name: once the copy is on the disk and the destination was looked at
// again, or right before a move's rename on one disk. Tests put something at
// the destination there, which only the taking of the name itself meets.
using Underway = std::function<void()>;

// Copies `from` over `to`, unless `keepExisting` and something is there or
// comes there meanwhile: "" or the reason the copy failed or was refused.
std::string copyFile(const std::string& from, const std::filesystem::path& to, bool keepExisting,
                     const Underway& underway = {});

// Moves `from` to `to`, where nothing may be (like the system's move, it
// never overwrites): a rename, or on another disk a copy made as copyFile
// makes it, after which the source goes, only while its name still holds
// the file copied (Platform/HeldFileRemoval.h). "" or the reason; the
// source is then kept, and nothing of it is left at `to`, except a copy
// that another process took away meanwhile (a file at `to` that is no
// longer the copy is never removed; the reason then says the copy is left).
// A file that another process put at the source's name while the copy ran
// (an editor saving it) is kept, and the reason is "the source changed
// while it was moved". `copied` runs once a copy to another disk took the
// destination's name, before the source is removed: tests put another
// file at the destination, or at the source, there.
std::string moveFile(const std::string& from, const std::filesystem::path& to, const Underway& underway = {},
                     const Underway& copied = {});

}  // namespace Vurne::FileTransfer
