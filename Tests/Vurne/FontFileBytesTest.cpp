// The bytes of an added font file, read part by part when asked for: every
// range gives the file's own bytes, whether it lies in one part or crosses
// several, from a plain folder and from an archive; ranges past the end
// give nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Font/CFontFileBytes.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/CArchiveWriter.h"
#include "Vurne/FileSystemFactory.h"
#include "Vurne/IFileSystem.h"

using namespace Vurne;
namespace fs = std::filesystem;

namespace {

constexpr size_t kPart = CFontFileBytes::kPartSize;

// Two and a half parts of bytes that differ from part to part and compress
// in places, so that archive blocks of both kinds occur.
std::vector<uint8_t> sampleBytes()
{
    std::vector<uint8_t> bytes(kPart * 5 / 2);
    uint32_t state = 12345;
    for (size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = (i / 4096) % 2 == 0 ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>(i / kPart);
    }
    return bytes;
}

struct SRange {
    size_t offset;
    size_t count;
};

void expectRangesMatch(const CFontFileBytes& bytes, const std::vector<uint8_t>& expected, const char* where)
{
    const size_t size = expected.size();
    const SRange inside[] = {{0, 1},         {kPart - 1, 2}, {kPart - 3, kPart + 10}, {size - 5, 5},
                             {kPart, kPart}, {0, size},      {kPart + 7, 100},        {size, 0}};
    for (const SRange& range : inside) {
        std::vector<uint8_t> read(range.count + 1, 0xEE);
        ASSERT_TRUE(bytes.copy(range.offset, read.data(), range.count)) << where << " at " << range.offset;
        EXPECT_TRUE(std::equal(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(range.count),
                               expected.begin() + static_cast<std::ptrdiff_t>(range.offset)))
            << where << " at " << range.offset << ", " << range.count << " bytes";
        EXPECT_EQ(read[range.count], 0xEE) << where << ": nothing is written past the range";
    }
    const SRange outside[] = {{size - 5, 6}, {size + 1, 0}, {size, 1}, {1, SIZE_MAX}};
    for (const SRange& range : outside) {
        std::vector<uint8_t> sink(8, 0xEE);
        EXPECT_FALSE(bytes.copy(range.offset, sink.data(), range.count)) << where << " at " << range.offset;
        EXPECT_EQ(sink, std::vector<uint8_t>(8, 0xEE)) << where << ": a refused range writes nothing";
    }
}

}  // namespace

TEST(FontFileBytesTest, RangesGiveTheFilesBytesFromFoldersAndArchives)
{
    const fs::path folder = TestPaths::makeTempDir("font-file-bytes");
    const std::vector<uint8_t> expected = sampleBytes();
    TestFiles::writeBytes(folder / "plain.ttf", expected);
    const std::string archive = (folder / "fonts.npk").string();
    {
        CArchiveWriter writer(developmentArchiveKey());
        std::string error;
        ASSERT_TRUE(writer.addData("packed.ttf", expected, error)) << error;
        ASSERT_TRUE(writer.write(archive, error)) << error;
    }
    IFileSystem* fileSystem = CreatePlainFileSystem();
    const ArchiveKey key = developmentArchiveKey();
    const uint32_t keyLength = 32;
    ASSERT_EQ(fileSystem->Mount(archive.c_str(), key.data(), &keyLength), 0);
    for (const std::string& name : {(folder / "plain.ttf").string(), std::string("packed.ttf")}) {
        const auto bytes = CFontFileBytes::Read(fileSystem, name);
        ASSERT_NE(bytes, nullptr) << name;
        EXPECT_EQ(bytes->size(), expected.size()) << name;
        expectRangesMatch(*bytes, expected, name.c_str());
    }
    EXPECT_EQ(CFontFileBytes::Read(fileSystem, "missing.ttf"), nullptr);
    fileSystem->Unmount(archive.c_str());
    SafeRelease(fileSystem);
    fs::remove_all(folder);
}
