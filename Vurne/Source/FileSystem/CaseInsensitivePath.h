#pragma once
// Finding a file whose name differs from the asked one only in ASCII case
// (patch archives and scripts name files in lower case; the disk may not).
#include <optional>
#include <string>

namespace Vurne {

// The existing path whose components match path's ignoring ASCII case, the
// exact name preferred at every level; nullopt when there is none.
std::optional<std::string> FindCaseInsensitivePath(const std::string& path);

}  // namespace Vurne
