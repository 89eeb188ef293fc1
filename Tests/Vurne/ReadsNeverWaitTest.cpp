// Every read of a file named by a path takes only a regular file, and never
// waits: a FIFO, a device, a socket or a folder at the path (or a link to
// one), there from the start or put there after the reader looked at the
// path, is refused by each reader of the middleware, each run in a guarded
// child so that a reader that waits on a FIFO fails the test instead of
// hanging the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/CInputScript.h"
#include "GuardedChild.h"
#include "HeldOpen.h"
#include "NonRegularFiles.h"
#include "Render/CTexture.h"
#include "Render/ImageTextureLoading.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/CFile.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/ImageCodec.h"
#include "Vurne/MediaReport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMountCannotOpen = -1;

// One reader of a path: true when it opened and read what is there.
struct SReader {
    const char* name;
    bool (*read)(const fs::path& path);
};

bool readPlainFile(const fs::path& path)
{
    Vurne::CFile file;
    return file.Open(path.c_str(), 0) == 0 && file.Load() > 0;
}

bool readThroughFileSystem(const fs::path& path)
{
    Vurne::IFileSystem* fileSystem = Vurne::CreatePlainFileSystem();
    Vurne::IFile* file = fileSystem->Open(path.c_str(), 0, 0, 0);
    const bool read = file && file->Load() > 0;
    if (file) file->Release();
    fileSystem->Release();
    return read;
}

// A regular file that is no archive is opened, then refused for what it holds.
bool openAsArchive(const fs::path& path)
{
    Vurne::IFileSystem* fileSystem = Vurne::CreatePlainFileSystem();
    const uint8_t key[32] = {};
    const uint32_t keyLength = sizeof key;
    const int result = fileSystem->Mount(path.c_str(), key, &keyLength);
    fileSystem->Release();
    return result != kMountCannotOpen;
}

bool copyFrom(const fs::path& path)
{
    Vurne::IFileSystem* fileSystem = Vurne::CreatePlainFileSystem();
    const fs::path copy = path.parent_path() / "copy.bin";
    const int copied = fileSystem->Copy(path.c_str(), copy.c_str(), nullptr);
    fileSystem->Release();
    fs::remove(copy);
    return copied == 1;
}

// A file that is no picture is read, then refused for what it holds.
bool loadAsPicture(const fs::path& path)
{
    std::string reason;
    Vurne::CTexture* texture = Vurne::LoadImageTexture(nullptr, path.c_str(), nullptr, reason);
    if (texture) texture->Release();
    return reason != Vurne::kMediaNotFound;
}

// A file that is no input script is read, then refused for a line.
bool loadAsInputScript(const fs::path& path)
{
    Vurne::CInputScript script;
    return script.load(path.string()).find("not a regular file") == std::string::npos;
}

const SReader kReaders[] = {
    {"plain file", readPlainFile}, {"file system", readThroughFileSystem},
    {"archive", openAsArchive},    {"copy's source", copyFrom},
    {"picture", loadAsPicture},    {"input script", loadAsInputScript},
};

// The reader's answer in a guarded child: "read", "refused", or how the
// child ended.
std::string readGuarded(const SReader& reader, const fs::path& path)
{
    return GuardedChild::run([&] { return std::string(reader.read(path) ? "read" : "refused"); });
}

}  // namespace

TEST(ReadsNeverWait, OnlyARegularFileIsRead)
{
    for (const SReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const fs::path folder = TestPaths::makeTempDir("reads-regular");
        TestFiles::writeText(folder / "plain.bin", "not empty\n");
        EXPECT_EQ(readGuarded(reader, folder / "plain.bin"), "read");
        for (const NonRegularFiles::SKind& kind : NonRegularFiles::kinds()) {
            SCOPED_TRACE(kind.name);
            const fs::path at = folder / kind.name;
            ASSERT_TRUE(kind.make(at));
            const fs::file_type type = NonRegularFiles::typeAt(at);
            EXPECT_EQ(readGuarded(reader, at), "refused");
            EXPECT_EQ(NonRegularFiles::typeAt(at), type);
        }
        fs::remove_all(folder);
    }
}

// The path holds a file when the reader looks at it, and a FIFO by the time
// it opens it (swapped in while its open is held): the reader refuses it
// instead of waiting for a writer, and the FIFO stays.
TEST(ReadsNeverWait, AFifoPutThereAfterTheLookIsRefused)
{
    for (const SReader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const fs::path folder = TestPaths::makeTempDir("reads-swapped");
        const fs::path path = folder / "plain.bin";
        const fs::path fifo = folder / "fifo";
        TestFiles::writeText(path, "not empty\n");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        const std::optional<std::string> answer = HeldOpen::run(
            path,
            [&] {
                std::error_code error;
                fs::rename(fifo, path, error);
            },
            [&] { return std::string(reader.read(path) ? "read" : "refused"); });
        if (!answer)
            GTEST_SKIP() << "this system does not let a test hold a process's opens and read what they name";
        EXPECT_EQ(*answer, "refused");
        EXPECT_EQ(NonRegularFiles::typeAt(path), fs::file_type::fifo);
        fs::remove_all(folder);
    }
}
