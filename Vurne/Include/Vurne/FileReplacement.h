#pragma once
// Replacing a plain file without ever losing the one there: the new contents
// are written to a file beside the target, in the same folder, and take the
// target's place by a rename only once they are complete and on the disk. A
// crash or a power cut at any moment leaves either the old file or the new
// one, whole. The engine's saves and the file system's copy both go this way.
// Paths are taken as they are: callers expand placeholders first.
#include <filesystem>
#include <string>

namespace Vurne {

// Where the new contents of `target` are written: its name with ".new"
// added, so the rename never crosses disks.
std::filesystem::path besidePath(const std::filesystem::path& target);

// Makes way for a new file beside `target`: a file left there by a
// replacement that never finished is removed, so the new one starts empty
// and is never written through a link left there. A folder in the way stays
// (it is no left-over) and makes writing the new file fail.
void clearBeside(const std::filesystem::path& target);

// Puts the complete file beside `target` in its place: the file is synced to
// the disk, renamed over target, and the folder synced. "" on success, else
// the reason; the file beside is then removed and target keeps what it held.
std::string replaceFromBeside(const std::filesystem::path& target);

}  // namespace Vurne
