#pragma once
// Puts a finished save in place without ever losing the previous one: the
// bytes go to a file beside the target, are flushed to disk, and only then
// replace the target by a rename. A failure leaves the old file untouched.
#include <cstdint>
#include <string>
#include <vector>

namespace Vaskel::Squirrel {

// 0 on success, -1 on failure (the temporary file is removed).
int commitStateFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace Vaskel::Squirrel
