// Replacing files as saves and tools do: a 16 KiB save over the old one on
// tmpfs (where the sync costs nothing and the replacement's own calls are
// what is timed) and on the disk that holds the temporary folder, and a
// tool's four outputs put in place together, by the replacements' steps and
// as a tool's run does. Each replaced file is 0640 and the process's own, as
// a player's save is.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "COutputFiles.h"
#include "Platform/CFileReplacement.h"

namespace fs = std::filesystem;
using Platform::CFileReplacement;

namespace {

constexpr std::size_t kSaveSize = 16 * 1024;
constexpr int kToolOutputs = 4;

// A folder of the benchmark's own under `base`, removed when it ends.
class CBenchFolder {
public:
    explicit CBenchFolder(const fs::path& base)
        : m_path(base / ("vaskel-replacement-bench-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_path);
    }
    ~CBenchFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;

    // A file of `size` bytes at name, 0640, to be replaced.
    fs::path OldFile(const std::string& name, std::size_t size) const
    {
        const fs::path path = m_path / name;
        std::ofstream(path, std::ios::binary) << std::string(size, 'o');
        fs::permissions(path, fs::perms(0640));
        return path;
    }

private:
    fs::path m_path;
};

fs::path tmpfsBase()
{
    return fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// Stops the benchmark with the reason where a replacement failed.
bool failed(benchmark::State& state, const std::string& failure)
{
    if (failure.empty()) return false;
    state.SkipWithError(failure.c_str());
    return true;
}

void replaceSave(benchmark::State& state, const fs::path& base)
{
    const CBenchFolder folder(base);
    const fs::path save = folder.OldFile("slot.sav", kSaveSize);
    const std::vector<char> contents(kSaveSize, 'n');
    for (auto _ : state) {
        CFileReplacement replacement(save);
        if (failed(state, replacement.CreationFailure())) break;
        if (failed(state, replacement.Write(contents.data(), contents.size()))) break;
        if (failed(state, replacement.Commit())) break;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FileReplacement_SaveOnTmpfs(benchmark::State& state)
{
    replaceSave(state, tmpfsBase());
}
BENCHMARK(BM_FileReplacement_SaveOnTmpfs)->Unit(benchmark::kMicrosecond);

void BM_FileReplacement_SaveOnDisk(benchmark::State& state)
{
    replaceSave(state, fs::temp_directory_path());
}
BENCHMARK(BM_FileReplacement_SaveOnDisk)->Unit(benchmark::kMicrosecond);

// The old files a tool's run replaces, all in one folder.
std::array<fs::path, kToolOutputs> oldToolOutputs(const CBenchFolder& folder)
{
    std::array<fs::path, kToolOutputs> outputs;
    for (int i = 0; i < kToolOutputs; ++i)
        outputs[i] = folder.OldFile("output" + std::to_string(i), kSaveSize);
    return outputs;
}

// A tool's outputs: each synced and checked, all named, then all renamed,
// and the folder synced once, as a tool that writes several files does.
void BM_FileReplacement_ToolOutputs(benchmark::State& state)
{
    const CBenchFolder folder(tmpfsBase());
    const std::array<fs::path, kToolOutputs> outputs = oldToolOutputs(folder);
    const std::vector<char> contents(kSaveSize, 'n');
    for (auto _ : state) {
        std::vector<std::unique_ptr<CFileReplacement>> replacements;
        std::string failure;
        for (const fs::path& output : outputs) {
            replacements.push_back(std::make_unique<CFileReplacement>(output));
            failure += replacements.back()->CreationFailure();
            failure += replacements.back()->Write(contents.data(), contents.size());
        }
        for (auto& replacement : replacements) failure += replacement->Sync();
        for (auto& replacement : replacements) failure += replacement->Check();
        for (auto& replacement : replacements) failure += replacement->Name();
        for (auto& replacement : replacements) failure += replacement->Rename();
        replacements.front()->SyncFolder();
        if (failed(state, failure)) break;
    }
    state.SetItemsProcessed(state.iterations() * kToolOutputs);
}
BENCHMARK(BM_FileReplacement_ToolOutputs)->Unit(benchmark::kMicrosecond);

// The same four outputs as a tool puts them in place (COutputFiles): the
// old files also kept under hidden names until the renames are done, and
// the outputs sharing their folder.
void BM_FileReplacement_ToolOutputsOfARun(benchmark::State& state)
{
    const CBenchFolder folder(tmpfsBase());
    const std::array<fs::path, kToolOutputs> outputs = oldToolOutputs(folder);
    const std::vector<char> contents(kSaveSize, 'n');
    for (auto _ : state) {
        COutputFiles run("bench");
        bool added = true;
        for (const fs::path& output : outputs)
            added = added && run.add(output, contents.data(), contents.size());
        if (!added || !run.commit()) {
            state.SkipWithError("the outputs were not put in place");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kToolOutputs);
}
BENCHMARK(BM_FileReplacement_ToolOutputsOfARun)->Unit(benchmark::kMicrosecond);

}  // namespace
