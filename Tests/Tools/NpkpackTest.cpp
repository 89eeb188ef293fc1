// npkpack end to end: packing a folder, listing and extracting it, and reading
// the archive back through the engine's reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CArchiveExtractor.h"
#include "CChildProcess.h"
#include "CFileSizeLimit.h"
#include "NonRegularFiles.h"
#include "Platform/CFileReplacement.h"
#include "Platform/ToolSignals.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "ThreadSignals.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/Archive/CArchiveList.h"
#include "Vurne/Archive/CArchiveWriter.h"

namespace fs = std::filesystem;
using namespace Vurne;
using Bytes = std::vector<uint8_t>;

namespace {

const std::string kOtherKey = "f0e1d2c3b4a5968778695a4b3c2d1e0ff0e1d2c3b4a5968778695a4b3c2d1e0f";

using TestFiles::readBytes;
using TestFiles::writeBytes;

Bytes textOf(size_t size)
{
    Bytes out;
    for (size_t i = 0; out.size() < size; ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 100003) + " of the sample text\n";
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(size);
    return out;
}

Bytes noiseOf(size_t size)
{
    Bytes out(size);
    uint32_t state = 2463534242u;
    for (auto& b : out) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        b = static_cast<uint8_t>(state);
    }
    return out;
}

struct SRun {
    int status;
    std::string output;  // standard output and standard error
};

class Npkpack : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = TestPaths::makeTempDir("npkpack");
        unsetenv(kArchiveKeySetting);
        useAesInstructions = cpuReportsAesInstructions();
        // Every kind of entry: multi-block compressible, raw (incompressible)
        // blocks, single blocks, an empty file, nested folders, capital letters.
        m_files = {
            {"Setting.ini", textOf(300)},
            {"script/Main.nut", textOf(3 * kArchiveBlockSize + 1234)},
            {"cg/Noise.bin", noiseOf(kArchiveBlockSize + 999)},
            {"cg/exact.bin", noiseOf(kArchiveBlockSize)},
            {"sound/empty.ogg", {}},
        };
        for (const auto& [name, contents] : m_files) writeBytes(m_dir / "in" / name, contents);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the packer with the arguments, in this environment plus `extraEnvironment`.
    SRun run(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {})
    {
        std::vector<std::string> command = {(TestPaths::binaryDir() / "Tools" / "npkpack").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = CChildProcess::currentEnvironment();
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        const SChildRun child = runChild(command, environment);
        return {child.status, child.output};
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Extracts a.npk into out while `act` runs on another thread, given an
    // inotify descriptor that watches out for `events`; what act answered
    // ("" when it did its part) goes to `acted`.
    SRun extractWhileWatching(uint32_t events, const std::function<std::string(int)>& act, std::string& acted)
    {
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 || ::inotify_add_watch(watch, path("out").c_str(), events) < 0) {
            acted = std::string("no watch on the folder: ") + std::strerror(errno);
            if (watch >= 0) ::close(watch);
            return {};
        }
        std::thread actor([&] { acted = act(watch); });
        const SRun extracted = run({"extract", path("a.npk"), path("out")});
        actor.join();
        ::close(watch);
        return extracted;
    }

    static std::string lowered(std::string name)
    {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return name;
    }

    fs::path m_dir;
    std::map<std::string, Bytes> m_files;
};

}  // namespace

TEST_F(Npkpack, PackedFolderReadsBackByteIdentical)
{
    ASSERT_EQ(run({"pack", path("a.npk"), path("in")}).status, 0);

    // Through the engine's reader, by the names as the game asks for them.
    CArchiveList archives;
    ASSERT_EQ(archives.mountArchive(path("a.npk"), developmentArchiveKey()), kArchiveOk);
    for (const auto& [name, contents] : m_files) {
        SCOPED_TRACE(name);
        SArchiveHandle* handle = nullptr;
        ASSERT_EQ(archives.openArchiveEntry(name, &handle), kArchiveOk);
        EXPECT_EQ(handle->entry->name, lowered(name));
        EXPECT_EQ(handle->entry->flag, contents.size() <= kArchiveBlockSize ? 1 : 0);
        Bytes read(contents.size() + 7);
        ASSERT_EQ(readArchiveEntry(handle, read.data(), static_cast<uint32_t>(read.size())), kArchiveOk);
        read.resize(static_cast<size_t>(handle->position));
        EXPECT_EQ(read, contents);
        closeArchiveEntry(handle);
    }
    const auto archive = archives.archives().front();
    bool sawRaw = false, sawCompressed = false;
    for (const SArchiveEntry& entry : archive->entries)
        for (const SArchiveBlock& block : entry.blocks) {
            sawRaw |= block.decodedSize > 0 && block.compressedSize == block.decodedSize;
            sawCompressed |= block.compressedSize < block.decodedSize;
        }
    EXPECT_TRUE(sawRaw && sawCompressed);

    // Through the tool's own extraction.
    const SRun extracted = run({"extract", path("a.npk"), path("out")});
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    for (const auto& [name, contents] : m_files)
        EXPECT_EQ(readBytes(m_dir / "out" / lowered(name)), contents) << name;
}

TEST_F(Npkpack, ListShowsEveryEntry)
{
    ASSERT_EQ(run({"pack", path("a.npk"), path("in")}).status, 0);
    const SRun listed = run({"list", path("a.npk")});
    ASSERT_EQ(listed.status, 0) << listed.output;
    for (const auto& [name, contents] : m_files) {
        const std::string line = std::to_string(contents.size()) + " ";
        EXPECT_NE(listed.output.find(lowered(name)), std::string::npos) << name;
        EXPECT_NE(listed.output.find(line), std::string::npos) << name;
    }
}

TEST_F(Npkpack, KeyComesFromTheOptionThenTheSettingThenTheDefault)
{
    ASSERT_EQ(run({"--key", kOtherKey, "pack", path("other.npk"), path("in")}).status, 0);
    EXPECT_NE(run({"list", path("other.npk")}).status, 0) << "the development key must not read it";
    EXPECT_EQ(run({"list", path("other.npk")}, {"VASKEL_ARCHIVE_KEY=" + kOtherKey}).status, 0);
    EXPECT_EQ(run({"list", path("other.npk"), "--key", kOtherKey}).status, 0);
    ASSERT_EQ(run({"pack", path("dev.npk"), path("in")}).status, 0);
    EXPECT_EQ(run({"list", path("dev.npk")}).status, 0);
}

// A key file keeps the key off the command line; its first line is the key,
// blanks and the line end around it aside.
TEST_F(Npkpack, KeyComesFromAKeyFile)
{
    std::ofstream(m_dir / "other.key") << "  " << kOtherKey << " \r\n";
    const std::string keyFile = path("other.key");
    ASSERT_EQ(run({"--key-file", keyFile, "pack", path("other.npk"), path("in")}).status, 0);
    EXPECT_NE(run({"list", path("other.npk")}).status, 0) << "the development key must not read it";
    EXPECT_EQ(run({"--key", kOtherKey, "list", path("other.npk")}).status, 0);
    EXPECT_EQ(run({"list", path("other.npk"), "--key-file", keyFile}).status, 0);

    const SRun missing = run({"--key-file", path("missing.key"), "list", path("other.npk")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot read the key file"), std::string::npos) << missing.output;
    std::ofstream(m_dir / "bad.key") << kOtherKey.substr(0, 60) << "\n";
    const SRun bad = run({"--key-file", path("bad.key"), "list", path("other.npk")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("64 hexadecimal digits"), std::string::npos) << bad.output;
    EXPECT_EQ(bad.output.find(kOtherKey.substr(0, 20)), std::string::npos) << "the key must never be shown";
    EXPECT_EQ(run({"--key", kOtherKey, "--key-file", keyFile, "list", path("other.npk")}).status, 2);
}

TEST_F(Npkpack, MalformedKeyIsAClearErrorThatDoesNotShowIt)
{
    const std::string bad = kOtherKey.substr(0, 60) + "wxyz";
    for (const SRun& failed : {run({"--key", bad, "list", path("a.npk")}),
                               run({"list", path("a.npk")}, {"VASKEL_ARCHIVE_KEY=" + bad})}) {
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.output.find("64 hexadecimal digits"), std::string::npos) << failed.output;
        EXPECT_EQ(failed.output.find(bad.substr(0, 20)), std::string::npos) << "the key must never be shown";
    }
}

TEST_F(Npkpack, RefusesBadInputClearly)
{
    writeBytes(m_dir / "in" / "SETTING.INI", textOf(10));  // the same stored name as Setting.ini
    const SRun clash = run({"pack", path("a.npk"), path("in")});
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.output.find("setting.ini"), std::string::npos) << clash.output;
    EXPECT_FALSE(fs::exists(m_dir / "a.npk"));

    EXPECT_EQ(run({"pack", path("a.npk"), path("missing")}).status, 1);
    writeBytes(m_dir / "junk.npk", textOf(100));
    EXPECT_EQ(run({"list", path("junk.npk")}).status, 1);
    EXPECT_EQ(run({"frobnicate"}).status, 2);
    EXPECT_EQ(run({"list"}).status, 2);
}

// The new files of writes that did not finish, anywhere under folder.
std::set<std::string> newFilesUnder(const fs::path& folder)
{
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".new") found.insert(entry.path().string());
    return found;
}

// A write that fails (the disk takes no more than 64 KiB of a file, and the
// packer lives through the write past it) is named by its own reason, and
// neither the archive nor the entry nor its new file is left behind.
TEST_F(Npkpack, AFailedWriteIsNamedByItsReason)
{
    ASSERT_EQ(run({"pack", path("a.npk"), path("in")}).status, 0);
    struct SCase {
        const char* name;
        std::vector<std::string> arguments;
        std::string printed;
        fs::path notWritten;
    };
    const SCase cases[] = {
        {"pack",
         {"pack", path("b.npk"), path("in")},
         "cannot write " + path("b.npk") + ": File too large\n",
         path("b.npk")},
        {"extract",
         {"extract", path("a.npk"), path("out")},
         "cannot write " + path("out") + "/script/main.nut: File too large\n",
         m_dir / "out" / "script" / "main.nut"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SRun result;
        {
            const CFileSizeLimit fullDisk(64 * 1024);
            result = run(c.arguments);
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.output.find(c.printed), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Success"), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(c.notWritten));
        EXPECT_EQ(newFilesUnder(m_dir), std::set<std::string>{});
    }
    EXPECT_EQ(readBytes(m_dir / "out" / "setting.ini"), m_files["Setting.ini"]) << "a small entry fits";
}

// Packing and extracting replace only regular files: an archive or an
// entry whose place holds anything else (a FIFO, a device, a socket, a
// folder, a link to one) is refused with exit status 1, and what is there
// stays as it was. (Extracting refuses every link on its own.)
TEST_F(Npkpack, OnlyARegularFileIsReplaced)
{
    ASSERT_EQ(run({"pack", path("a.npk"), path("in")}).status, 0);
    for (const NonRegularFiles::SKind& kind : NonRegularFiles::kinds()) {
        SCOPED_TRACE(kind.name);
        fs::remove_all(m_dir / "special");
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "special");
        fs::create_directories(m_dir / "out");
        const std::string archive = path("special/b.npk");
        const std::string entry = path("out/setting.ini");
        const bool extracts = !kind.name.starts_with("link");
        ASSERT_TRUE(kind.make(archive));
        if (extracts) {
            ASSERT_TRUE(kind.make(entry));
        }
        const fs::file_type archiveType = NonRegularFiles::typeAt(archive);
        const fs::file_type entryType = NonRegularFiles::typeAt(entry);

        const SRun packed = run({"pack", archive, path("in")});
        EXPECT_EQ(packed.status, 1);
        EXPECT_EQ(packed.output,
                  "npkpack: cannot create " + archive + ": " + archive + " is not a regular file\n");
        EXPECT_EQ(NonRegularFiles::typeAt(archive), archiveType);
        if (!extracts) continue;
        const SRun extracted = run({"extract", path("a.npk"), path("out")});
        EXPECT_EQ(extracted.status, 1);
        EXPECT_NE(extracted.output.find("npkpack: cannot write " + entry + ": " + entry +
                                        " is not a regular file\n"),
                  std::string::npos)
            << extracted.output;
        EXPECT_EQ(NonRegularFiles::typeAt(entry), entryType);
        EXPECT_EQ(newFilesUnder(m_dir), std::set<std::string>{});
    }
}

TEST_F(Npkpack, ArchiveInsideThePackedFolderIsNotPackedIntoItself)
{
    ASSERT_EQ(run({"pack", path("in/self.npk"), path("in")}).status, 0);
    ASSERT_EQ(run({"pack", path("in/self.npk"), path("in")}).status, 0);  // again, over the old one
    EXPECT_EQ(run({"list", path("in/self.npk")}).output.find("self.npk"), std::string::npos);
}

// Packing writes the archive beside its place first, under a name that was
// free: a file of the folder named like the archive with ".tmp" added (where
// it was once written first) is packed like any other, and stays.
TEST_F(Npkpack, AFileNamedLikeTheArchiveIsPackedAndKept)
{
    writeBytes(m_dir / "in" / "self.npk.tmp", textOf(40));
    ASSERT_EQ(run({"pack", path("in/self.npk"), path("in")}).status, 0);
    EXPECT_EQ(readBytes(m_dir / "in" / "self.npk.tmp"), textOf(40));
    EXPECT_NE(run({"list", path("in/self.npk")}).output.find("self.npk.tmp"), std::string::npos);
    EXPECT_EQ(TestFiles::namesIn(m_dir / "in"),
              (std::set<std::string>{"Setting.ini", "cg", "script", "self.npk", "self.npk.tmp", "sound"}));
}

TEST_F(Npkpack, DamagedEntryLeavesNoHalfFileAndKeepsTheFileThere)
{
    ASSERT_EQ(run({"pack", path("a.npk"), path("in")}).status, 0);
    // Spoil the last block of the large compressible entry: the blocks before it
    // read fine, so a streaming copy has already written part of the file.
    uint64_t spoilAt = 0;
    {
        CArchiveList archives;
        ASSERT_EQ(archives.mountArchive(path("a.npk"), developmentArchiveKey()), kArchiveOk);
        for (const SArchiveEntry& entry : archives.archives().front()->entries)
            if (entry.name == "script/main.nut") spoilAt = entry.blocks.back().offset + 5;
    }
    ASSERT_NE(spoilAt, 0u);
    Bytes archive = readBytes(path("a.npk"));
    archive[spoilAt] ^= 0x5A;
    writeBytes(path("a.npk"), archive);
    writeBytes(m_dir / "out/script/main.nut", textOf(10));

    const SRun extracted = run({"extract", path("a.npk"), path("out")});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.output.find("script/main.nut"), std::string::npos) << extracted.output;
    EXPECT_EQ(readBytes(m_dir / "out/script/main.nut"), textOf(10));
    EXPECT_EQ(readBytes(m_dir / "out/cg/noise.bin"), m_files["cg/Noise.bin"]);
    for (const auto& file : fs::recursive_directory_iterator(m_dir / "out"))
        EXPECT_EQ(file.path().string().find("partial"), std::string::npos) << file.path();
}

// Compressed blocks carry the checksum of their contents: whichever stored
// byte of a compressed entry is damaged, the reader either refuses the entry
// or (damage in the padding) still hands out the right bytes, never wrong
// ones; and extracting names the damaged entry and fails.
TEST_F(Npkpack, DamageInsideCompressedDataIsFound)
{
    ASSERT_EQ(run({"pack", path("a.npk"), path("in")}).status, 0);
    SArchiveBlock block{};
    {
        CArchiveList archives;
        ASSERT_EQ(archives.mountArchive(path("a.npk"), developmentArchiveKey()), kArchiveOk);
        for (const SArchiveEntry& entry : archives.archives().front()->entries)
            if (entry.name == "setting.ini") block = entry.blocks.front();
    }
    ASSERT_LT(block.compressedSize, block.decodedSize) << "the fixture entry must be compressed";
    const Bytes intact = readBytes(path("a.npk"));
    const Bytes& expected = m_files["Setting.ini"];

    std::vector<uint64_t> wrongBytesAt, refusedAt;
    for (uint64_t at = block.offset; at < block.offset + block.storedSize; ++at) {
        Bytes damaged = intact;
        damaged[at] ^= 0x01;
        writeBytes(path("damaged.npk"), damaged);
        CArchiveList archives;
        ASSERT_EQ(archives.mountArchive(path("damaged.npk"), developmentArchiveKey()), kArchiveOk);
        SArchiveHandle* handle = nullptr;
        ASSERT_EQ(archives.openArchiveEntry("setting.ini", &handle), kArchiveOk);
        Bytes read(expected.size());
        const int result = readArchiveEntryWhole(handle->archive.get(), handle->entry, &handle->file,
                                                 read.data(), static_cast<uint32_t>(read.size()));
        closeArchiveEntry(handle);
        if (result != kArchiveOk)
            refusedAt.push_back(at);
        else if (read != expected)
            wrongBytesAt.push_back(at);
    }
    EXPECT_TRUE(wrongBytesAt.empty())
        << wrongBytesAt.size() << " damaged bytes gave wrong contents, the first at " << wrongBytesAt.front();
    ASSERT_FALSE(refusedAt.empty());

    Bytes damaged = intact;
    damaged[refusedAt.front()] ^= 0x01;
    writeBytes(path("damaged.npk"), damaged);
    const SRun extracted = run({"extract", path("damaged.npk"), path("out")});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.output.find("setting.ini: the entry has a damaged block"), std::string::npos)
        << extracted.output;
    EXPECT_FALSE(fs::exists(m_dir / "out" / "setting.ini"));
    EXPECT_EQ(readBytes(m_dir / "out" / "cg" / "noise.bin"), m_files["cg/Noise.bin"]);
}

namespace {

// Everything an archive yields: each entry's name and contents, or the first
// error met while mounting it or reading an entry, read the way the game and
// the extraction read them.
struct SReadOutcome {
    int error = kArchiveOk;
    std::map<std::string, Bytes> files;
};

int readEntryContents(const std::shared_ptr<SArchive>& archive, const SArchiveEntry& entry, Bytes& contents)
{
    if (!archiveEntrySizeIsBacked(entry)) return kArchiveBadBlock;
    SArchiveHandle* handle = nullptr;
    int result = openArchiveEntry(archive, entry, &handle);
    if (result != kArchiveOk) return result;
    contents.assign(entry.size, 0);
    if (entry.flag != 0) {
        result = readArchiveEntryWhole(archive.get(), &entry, &handle->file, contents.data(), entry.size);
    } else {
        result = readArchiveEntry(handle, contents.data(), entry.size);
        if (result == kArchiveOk && handle->position != entry.size) result = kArchiveBadBlock;
    }
    closeArchiveEntry(handle);
    return result;
}

SReadOutcome readEverything(const std::string& archivePath)
{
    SReadOutcome outcome;
    CArchiveList archives;
    outcome.error = archives.mountArchive(archivePath, developmentArchiveKey());
    if (outcome.error != kArchiveOk) return outcome;
    const std::shared_ptr<SArchive> archive = archives.archives().front();
    for (const SArchiveEntry& entry : archive->entries) {
        Bytes contents;
        outcome.error = readEntryContents(archive, entry, contents);
        if (outcome.error != kArchiveOk) return outcome;
        outcome.files.emplace(std::string(entry.name), std::move(contents));
    }
    return outcome;
}

}  // namespace

// A packed archive carries checksums on its index and its blocks, raw ones
// included: whichever single bit of it is flipped (header, index, names,
// sizes, offsets, block records, data or padding), reading it either fails
// with an error or yields exactly the packed files, never other ones. And
// extraction of a damaged raw block names the entry and fails.
TEST_F(Npkpack, NoSingleBitFlipReadsAsOtherFiles)
{
    const std::map<std::string, Bytes> packed = {{"setting.ini", textOf(300)}, {"key.bin", noiseOf(24)}};
    for (const auto& [name, contents] : packed) writeBytes(m_dir / "small" / name, contents);
    ASSERT_EQ(run({"pack", path("small.npk"), path("small")}).status, 0);
    const Bytes intact = readBytes(path("small.npk"));
    ASSERT_EQ(readEverything(path("small.npk")).files, packed);

    // The flipped archive lives in memory; the reader opens it by name like any file.
    const int flippedFile = memfd_create("flipped.npk", MFD_CLOEXEC);
    ASSERT_GE(flippedFile, 0);
    const std::string flippedPath = "/proc/self/fd/" + std::to_string(flippedFile);
    size_t refused = 0;
    std::vector<size_t> changedAt;
    for (size_t bit = 0; bit < intact.size() * 8; ++bit) {
        Bytes flipped = intact;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ASSERT_EQ(pwrite(flippedFile, flipped.data(), flipped.size(), 0),
                  static_cast<ssize_t>(flipped.size()));
        const SReadOutcome outcome = readEverything(flippedPath);
        if (outcome.error != kArchiveOk)
            ++refused;
        else if (outcome.files != packed)
            changedAt.push_back(bit);
    }
    close(flippedFile);
    EXPECT_TRUE(changedAt.empty()) << changedAt.size() << " of " << intact.size() * 8
                                   << " flipped bits read as other files, the first at bit "
                                   << changedAt.front();
    EXPECT_GT(refused, intact.size() * 8 / 2);
    std::printf("%zu flipped bits: %zu refused, %zu read as other files, the rest read as packed\n",
                intact.size() * 8, refused, changedAt.size());

    SArchiveBlock raw{};
    {
        CArchiveList archives;
        ASSERT_EQ(archives.mountArchive(path("small.npk"), developmentArchiveKey()), kArchiveOk);
        for (const SArchiveEntry& entry : archives.archives().front()->entries)
            if (entry.name == "key.bin") raw = entry.blocks.front();
    }
    ASSERT_EQ(raw.compressedSize, raw.decodedSize) << "the fixture entry must be stored raw";
    Bytes damaged = intact;
    damaged[raw.offset + 3] ^= 0x10;
    writeBytes(path("damaged.npk"), damaged);
    const SRun extracted = run({"extract", path("damaged.npk"), path("out")});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.output.find("key.bin: the entry has a damaged block"), std::string::npos)
        << extracted.output;
    EXPECT_FALSE(fs::exists(m_dir / "out" / "key.bin"));
    EXPECT_EQ(readBytes(m_dir / "out" / "setting.ini"), packed.at("setting.ini"));
}

// Links already in the target folder are never written through: an entry
// whose way leads through one is skipped with its name, the others come out.
// A link beside an entry's file (where it was once written first) is not on
// its way: it stays as it is, and the entry comes out.
TEST_F(Npkpack, ExtractionFollowsNoLinkInTheTargetFolder)
{
    ASSERT_EQ(run({"pack", path("a.npk"), path("in")}).status, 0);
    fs::create_directories(m_dir / "elsewhere");
    writeBytes(m_dir / "victim.txt", textOf(5));
    fs::create_directories(m_dir / "out" / "cg");
    fs::create_directory_symlink(m_dir / "elsewhere", m_dir / "out" / "script");
    fs::create_symlink(m_dir / "victim.txt", m_dir / "out" / "setting.ini");
    fs::create_symlink(m_dir / "victim.txt", m_dir / "out" / "cg" / "exact.bin.npkpack-partial");

    const SRun extracted = run({"extract", path("a.npk"), path("out")});
    EXPECT_EQ(extracted.status, 1);
    for (const char* name : {"script/main.nut", "setting.ini"})
        EXPECT_NE(extracted.output.find(std::string("skipped ") + name), std::string::npos)
            << extracted.output;
    EXPECT_EQ(extracted.output.find("cg/exact.bin"), std::string::npos) << extracted.output;
    EXPECT_NE(extracted.output.find("symbolic link"), std::string::npos) << extracted.output;
    EXPECT_TRUE(fs::is_empty(m_dir / "elsewhere"));
    EXPECT_EQ(readBytes(m_dir / "victim.txt"), textOf(5));
    EXPECT_TRUE(fs::is_symlink(m_dir / "out" / "setting.ini"));
    EXPECT_EQ(fs::read_symlink(m_dir / "out" / "cg" / "exact.bin.npkpack-partial"), m_dir / "victim.txt");
    EXPECT_EQ(readBytes(m_dir / "out" / "cg" / "exact.bin"), m_files["cg/exact.bin"]);
    EXPECT_EQ(readBytes(m_dir / "out" / "cg" / "noise.bin"), m_files["cg/Noise.bin"]);
}

// Swaps folder/name for the link prepared at `link`, in one step, as soon
// as the folder is made there (within TestGuard's time): the folder lies at
// `link`'s name. "" once it did, else why not.
std::string swapForLinkOnceMade(const fs::path& folder, const std::string& name, const fs::path& link,
                                int watch)
{
    alignas(inotify_event) char events[4096];
    const auto end = std::chrono::steady_clock::now() + TestGuard::kHangGuard;
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0) continue;
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && name == event->name) {
                if (::renameat2(AT_FDCWD, (folder / name).c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) ==
                    0)
                    return "";
                return std::string("the swap failed: ") + std::strerror(errno);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return "the folder was never made";
}

// A folder on the entries' way swapped for a link to elsewhere while they
// are extracted (right after it is made, as a large entry goes into it)
// sends nothing there: the entry already on its way lands in the folder it
// was walked to, now under its new name, and the entries after it find the
// link and are skipped.
TEST_F(Npkpack, AFolderSwappedForALinkWhileExtractingSendsNothingThroughIt)
{
    const std::map<std::string, Bytes> deep = {{"deep/big.bin", textOf(8 << 20)},
                                               {"deep/small.txt", textOf(100)}};
    for (const auto& [name, contents] : deep) writeBytes(m_dir / "in" / name, contents);
    ASSERT_EQ(run({"pack", path("a.npk"), path("in")}).status, 0);
    fs::create_directories(m_dir / "out");
    fs::create_directories(m_dir / "elsewhere");
    fs::create_directory_symlink(m_dir / "elsewhere", m_dir / "moved");
    std::string swapped;
    const SRun extracted = extractWhileWatching(
        IN_CREATE,
        [&](int watch) { return swapForLinkOnceMade(m_dir / "out", "deep", m_dir / "moved", watch); },
        swapped);
    ASSERT_EQ(swapped, "") << extracted.output;
    EXPECT_TRUE(fs::is_empty(m_dir / "elsewhere")) << extracted.output;
    for (const auto& file : fs::directory_iterator(m_dir / "moved"))
        EXPECT_EQ(readBytes(file.path()), deep.at("deep/" + file.path().filename().string())) << file.path();
    for (const auto& [name, contents] : deep) {
        const bool skipped = extracted.output.find("skipped " + name + ": " + path("out/deep") +
                                                   " is a symbolic link") != std::string::npos;
        EXPECT_NE(skipped, fs::exists(m_dir / "moved" / fs::path(name).filename()))
            << name << extracted.output;
    }
}

// A link planted at an entry's name once its new file is under way (past
// the first look at the name, before the last) is met by that last look:
// the entry is skipped as one whose way holds a link, and neither the link
// nor the file it points to is touched. The extraction runs in this
// process, and its hook plants the link once the entry is on the disk.
TEST_F(Npkpack, ALinkPlantedAtAnEntrysNameWhileItIsWrittenIsSkipped)
{
    writeBytes(m_dir / "one" / "big.bin", textOf(3 * kArchiveBlockSize));
    ASSERT_EQ(run({"pack", path("a.npk"), path("one")}).status, 0);
    writeBytes(m_dir / "victim.txt", textOf(5));
    ASSERT_EQ(::chmod(path("victim.txt").c_str(), 0604), 0);
    fs::create_directories(m_dir / "out");
    std::string planted = "the extraction did not stop before its last look";
    CArchiveExtractor extractor;
    extractor.setTestHooks({.entrySynced = [&](const fs::path& target) {
        if (target != m_dir / "out" / "big.bin")
            planted = "the entry went to " + target.string();
        else if (::symlink(path("victim.txt").c_str(), target.c_str()) != 0)
            planted = std::string("no link could be planted: ") + std::strerror(errno);
        else
            planted.clear();
    }});
    testing::internal::CaptureStderr();
    const int status = extractor.extract(developmentArchiveKey(), path("a.npk"), path("out"));
    const std::string printed = testing::internal::GetCapturedStderr();

    ASSERT_EQ(planted, "") << printed;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, "npkpack: skipped big.bin: " + path("out/big.bin") +
                           " is a symbolic link, which extracting does not follow\n");
    EXPECT_EQ(fs::read_symlink(m_dir / "out" / "big.bin"), m_dir / "victim.txt");
    EXPECT_EQ(readBytes(m_dir / "victim.txt"), textOf(5));
    struct stat victim {};
    ASSERT_EQ(::stat(path("victim.txt").c_str(), &victim), 0);
    EXPECT_EQ(victim.st_mode & 07777, 0604u);
    EXPECT_EQ(TestFiles::namesIn(m_dir / "out"), std::set<std::string>{"big.bin"});
}

TEST_F(Npkpack, ExtractionStaysInsideTheFolder)
{
    CArchiveWriter writer(developmentArchiveKey());
    std::string error;
    for (const char* name :
         {"../escape.txt", "/abs.txt", "a/../../up.txt", "fine/ok.txt", "a//b.txt", "./dot.txt"})
        ASSERT_TRUE(writer.addData(name, textOf(20), error)) << error;
    ASSERT_TRUE(writer.write(path("evil.npk"), error)) << error;
    const SRun extracted = run({"extract", path("evil.npk"), path("out/x")});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_EQ(readBytes(m_dir / "out/x/fine/ok.txt"), textOf(20));
    EXPECT_FALSE(fs::exists(m_dir / "out/escape.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "up.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "out"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// An entry's name comes from the archive: a file that cannot be written
// under it is named with its control bytes escaped, as the list and the
// skipped entries show them, so that no escape sequence reaches the
// terminal and no line feed forges a line of its own.
TEST_F(Npkpack, AFileThatCannotBeWrittenIsNamedEscaped)
{
    const std::string name = "a\x1b[2Jb\nnpkpack: forged";
    CArchiveWriter writer(developmentArchiveKey());
    std::string error;
    ASSERT_TRUE(writer.addData(name, textOf(20), error)) << error;
    ASSERT_TRUE(writer.write(path("control.npk"), error)) << error;
    fs::create_directories(m_dir / "out" / name);  // a folder where the file goes

    const SRun extracted = run({"extract", path("control.npk"), path("out")});
    EXPECT_EQ(extracted.status, 1);
    const std::string shown = path("out") + "/a\\x1B[2Jb\\x0Anpkpack: forged";
    EXPECT_EQ(extracted.output, "npkpack: cannot write " + shown + ": " + shown + " is not a regular file\n");
}

TEST(PackArchive, BuildPacksTheFixtureFolder)
{
    // Packed by vaskel_pack_archive from Tests/Data/archive-pack when the tests were built.
    CArchiveList archives;
    ASSERT_EQ(archives.mountArchive((TestPaths::binaryDir() / "Tests" / "archive-pack.npk").string(),
                                    developmentArchiveKey()),
              kArchiveOk);
    for (const char* name : {"Setting.ini", "Script/Start.nut"}) {
        SCOPED_TRACE(name);
        const Bytes expected = readBytes(TestPaths::dataDir() / "archive-pack" / name);
        SArchiveHandle* handle = nullptr;
        ASSERT_EQ(archives.openArchiveEntry(name, &handle), kArchiveOk);
        Bytes read(expected.size());
        EXPECT_EQ(readArchiveEntryWhole(handle->archive.get(), handle->entry, &handle->file, read.data(),
                                        static_cast<uint32_t>(read.size())),
                  kArchiveOk);
        EXPECT_EQ(read, expected);
        closeArchiveEntry(handle);
    }
}

// The packer started on a large archive, and its new archive under way.
struct SPackerUnderWay {
    CChildProcess packer;
    bool started = false;
};

void startPacking(SPackerUnderWay& run, const fs::path& archive, const fs::path& folder)
{
    run.started = run.packer.start(
        {(TestPaths::binaryDir() / "Tools" / "npkpack").string(), "pack", archive.string(), folder.string()},
        CChildProcess::currentEnvironment());
    const auto end = std::chrono::steady_clock::now() + TestGuard::kHangGuard;
    while (run.started && TestFiles::filesOpenIn(run.packer.pid(), archive.parent_path()) == 0 &&
           std::chrono::steady_clock::now() < end)
        ::usleep(200);
}

// The packer stopped while it writes a large archive, by Ctrl+C (SIGINT),
// SIGTERM, SIGHUP, or another signal that ends it: it ends by that signal,
// as a shell loop running it needs to see to stop too, before its rename:
// the old archive stays whole and nothing is left beside it. Where the new
// archive has no name yet (most file systems), it goes with the process
// however that ends, handler or none, so these rows show that the packer
// neither swallows the signal nor finishes; the handler's removal of a named
// new file on each such signal is shown by
// AToolWithAReaderThreadStoppedWhileItHoldsANewFileLeavesNothing below.
TEST_F(Npkpack, ASignalEndsAPackByItselfBeforeTheOldArchiveIsReplaced)
{
    for (int i = 0; i < 16; ++i) writeBytes(m_dir / "big" / ("part" + std::to_string(i)), noiseOf(4 << 20));
    const fs::path out = m_dir / "out";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGPIPE}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        fs::remove_all(out);
        TestFiles::writeText(out / "a.npk", "the old archive");
        SPackerUnderWay run;
        startPacking(run, out / "a.npk", m_dir / "big");
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.packer.sendSignal(signal));
        EXPECT_EQ(run.packer.wait(), -1);
        EXPECT_EQ(run.packer.endingSignal(), signal) << "the packer ended before the signal, or by another";
        EXPECT_EQ(TestFiles::readText(out / "a.npk"), "the old archive");
        EXPECT_EQ(TestFiles::namesIn(out), std::set<std::string>{"a.npk"});
    }
}

// Killed outright (SIGKILL, which no handler takes), the packer leaves
// nothing only where its new archive has no name yet.
TEST_F(Npkpack, APackKilledLeavesTheOldArchiveAlone)
{
    if (!Platform::makesUnnamedFiles(m_dir))
        GTEST_SKIP() << "no unnamed new file is made here: a killed packer leaves its named new archive";
    for (int i = 0; i < 16; ++i) writeBytes(m_dir / "big" / ("part" + std::to_string(i)), noiseOf(4 << 20));
    const fs::path out = m_dir / "out";
    TestFiles::writeText(out / "a.npk", "the old archive");
    SPackerUnderWay run;
    startPacking(run, out / "a.npk", m_dir / "big");
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.packer.sendSignal(SIGKILL));
    EXPECT_EQ(run.packer.wait(), -1);
    EXPECT_EQ(run.packer.endingSignal(), SIGKILL);
    EXPECT_EQ(TestFiles::readText(out / "a.npk"), "the old archive");
    EXPECT_EQ(TestFiles::namesIn(out), std::set<std::string>{"a.npk"});
}

// A tool with a second thread, as extracting has (the archive's reader):
// stopped while its first thread holds a named new file, by any signal that
// ends it, it leaves nothing, since the reader holds every such signal back
// from its start and the handler runs on the thread that made the file.
TEST_F(Npkpack, AToolWithAReaderThreadStoppedWhileItHoldsANewFileLeavesNothing)
{
    ASSERT_EQ(run({"pack", path("a.npk"), path("in")}).status, 0);
    const std::vector<int> ending = ThreadSignals::endingSignals();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGRTMIN}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        const fs::path out = m_dir / "out";
        fs::remove_all(out);
        TestFiles::writeText(out / "one.txt", "the old file");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ThreadSignals::startAsAProgram();
            Platform::InstallToolSignals();
            ::alarm(TestGuard::kHangGuardSeconds);  // a child that is never stopped ends by SIGALRM
            CArchiveList archives;
            if (archives.mountArchive(path("a.npk"), developmentArchiveKey()) != kArchiveOk) ::_exit(2);
            Platform::CFileReplacement replacement(out / "one.txt",
                                                   {.newFile = Platform::CFileReplacement::ENewFile::Named});
            if (!replacement.Write("new", 3).empty()) ::_exit(3);
            ::close(ready[1]);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char none = 0;
        EXPECT_EQ(::read(ready[0], &none, 1), 0);
        ::close(ready[0]);
        EXPECT_EQ(TestFiles::namesIn(out).size(), 2u) << "the named new file beside the old one";
        EXPECT_GE(ThreadSignals::threadCount(child), 2u) << "the archive's reader";
        EXPECT_EQ(ThreadSignals::threadsNotHolding(child, ending), std::vector<std::string>{});
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(TestFiles::readText(out / "one.txt"), "the old file");
        EXPECT_EQ(TestFiles::namesIn(out), std::set<std::string>{"one.txt"});
    }
}
