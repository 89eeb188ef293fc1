#pragma once
// Where tests find their fixtures and the build's own tools.
#include <filesystem>
#include <string>

namespace TestPaths {
std::filesystem::path sourceDir();                          // the repository root
std::filesystem::path binaryDir();                          // the build folder
std::filesystem::path dataDir();                            // Tests/Data
std::filesystem::path makeTempDir(const std::string& tag);  // a fresh, empty folder, removed at exit
}  // namespace TestPaths
