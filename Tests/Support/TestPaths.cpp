#include "TestPaths.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <vector>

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

namespace {

// The folders this process made, removed when it ends: a test binary runs
// hundreds of tests, and a game folder with its saves and screenshots is
// over a hundred megabytes, so folders left behind fill the disk run by run.
class CMadeFolders {
public:
    void add(const std::filesystem::path& folder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folders.push_back(folder);
    }
    ~CMadeFolders()
    {
        std::error_code ignored;
        for (const std::filesystem::path& folder : m_folders) std::filesystem::remove_all(folder, ignored);
    }

private:
    std::mutex m_mutex;
    std::vector<std::filesystem::path> m_folders;
};

}  // namespace

std::filesystem::path makeTempDir(const std::string& tag)
{
    static std::atomic<int> counter{0};
    static CMadeFolders made;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("vaskel-test-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    made.add(dir);
    return dir;
}

}  // namespace TestPaths
