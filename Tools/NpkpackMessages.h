#pragma once
// What npkpack's commands say: the lines that name a failure on standard
// error ("npkpack: ..."), the archive's names shown safely, and what the
// archive reader's answers mean.
#include <string>

#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/CArchiveList.h"

namespace NpkpackMessages {

// The exit status of a command that failed.
inline constexpr int kExitFailure = 1;

// Prints "npkpack: MESSAGE" on standard error; kExitFailure.
int fail(const std::string& message);

// Archive names are outside input: control bytes are shown escaped.
std::string printable(const std::string& name);

// What an archive reader's answer says of the archive ("cannot be opened").
const char* describeResult(int result);

// Mounts the archive with the key in `list`, naming the failure: the
// reader's answer.
int mountForReading(Vurne::CArchiveList& list, const Vurne::ArchiveKey& key, const std::string& archive);

}  // namespace NpkpackMessages
