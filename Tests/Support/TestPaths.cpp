#include "TestPaths.h"

#include <unistd.h>

#include <atomic>

namespace TestPaths {

std::filesystem::path sourceDir()
{
    return VASKEL_SOURCE_DIR;
}
std::filesystem::path binaryDir()
{
    return VASKEL_BINARY_DIR;
}
std::filesystem::path dataDir()
{
    return VASKEL_TEST_DATA_DIR;
}

std::filesystem::path makeTempDir(const std::string& tag)
{
    static std::atomic<int> counter{0};
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("vaskel-test-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace TestPaths
