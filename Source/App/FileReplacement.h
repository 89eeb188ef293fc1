#pragma once
// Replacing a plain file without ever losing the previous one: the new
// contents go to a new file beside the target (Platform/CFileReplacement.h),
// which takes the target's place by a rename only when it is complete and on
// disk. Paths are resolved the way the file system resolves plain paths
// (placeholders expanded, "\" read as "/").
#include <functional>
#include <memory>
#include <string>

#include "Platform/CFileReplacement.h"

namespace Vaskel {

// Starts replacing path: when it lies in the save folder, the folders up to
// it are made (whatever started the game, the save folder may not exist
// yet), then the new file is created beside it. Check IsOpen: a new file
// that could not be created says why in CreationFailure.
std::unique_ptr<Platform::CFileReplacement> startReplacement(const std::string& path);

// With no failure, puts the new file in path's place: the file is synced to
// the disk, renamed over path, and the folder synced, so the replacement
// survives a power cut. With a failure (why the new contents are not
// complete), or when one of those steps fails, the new file is removed,
// path keeps what it held, and one line naming path and the reason goes to
// standard error. True when path now holds the new contents.
bool finishReplacement(const std::string& path, Platform::CFileReplacement& replacement,
                       const std::string& failure);

// The saves that scripts hold open while the game runs. Such a save takes
// its file's place when the script is done with it: when the script opens
// another file or lets the object go, and when the game ends normally. A
// game that fails instead (a script error stops it, or it ends with a
// failure status) discards the saves still open, since each holds only the
// part written before the failure: their new files are removed, the old
// files stay, and one line for each names it on standard error. A script
// error discards them as it is met, before the script's frames let go of
// their objects. `finish` finishes the save as its holder does (its
// buffered bytes written out first): true when it took its file's place.
void holdOpenSave(const std::string& path, Platform::CFileReplacement& replacement,
                  std::function<bool()> finish);
void releaseOpenSave(const Platform::CFileReplacement& replacement);
void discardOpenSaves();
// Finishes the saves still open as the game ends normally: true when each
// took its file's place, false when one failed (and said why), which makes
// the end a failure.
bool finishOpenSaves();

// The line of a save that failed, on standard error: "vaskel: cannot save
// PATH: REASON", with path's placeholders expanded.
void reportSaveFailure(const std::string& path, const std::string& reason);

// The reason for an errno value, as finishReplacement takes it.
std::string failureReason(int error);

}  // namespace Vaskel
