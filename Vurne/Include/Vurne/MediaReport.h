#pragma once
// Pictures, sounds, movies and fonts that a game asks for and that cannot be
// read are named on standard error, one line per name however often they
// are asked for:
//   vurne: cannot read picture media/cg/x.png: not in any archive or folder
#include <string>

namespace Vurne {

// The reason given for a name that no mounted archive and no folder holds.
inline constexpr const char* kMediaNotFound = "not in any archive or folder";
// The reason given for a file that was found but gave no bytes.
inline constexpr const char* kMediaEmpty = "the file is empty or cannot be read";

// "cannot read <kind> <name>: <reason>"; the text that is printed.
std::string DescribeUnreadableMedia(const char* kind, const std::string& name, const std::string& reason);
// Prints that line, once per kind and name.
void ReportUnreadableMedia(const char* kind, const std::string& name, const std::string& reason);

}  // namespace Vurne
