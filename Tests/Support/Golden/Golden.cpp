/*
 * Compares what a test made with a stored reference, or stores it as the new reference when
 * updating. Images and textures are reduced to plain RGBA rows and go through one picture
 * comparison, while records are compared as raw bytes. The picture path checks the buffer size,
 * then the update switch, then the reference and its dimensions, and only then the pixels, each
 * step relying on the ones before. A mismatch leaves files for inspection and names them in the
 * failure message.
 */
#include "Golden.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Image/ImageCodec.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/ITexture.h"

namespace fs = std::filesystem;

namespace Golden {

namespace {

const char* const kRegenerate = " (regenerate with VASKEL_UPDATE_GOLDEN=1)";

// Where a difference leaves what the test made: a folder per reference folder.
fs::path failurePath(const fs::path& golden, const std::string& suffix)
{
    const fs::path folder = TestPaths::binaryDir() / (golden.parent_path().filename().string() + "-failures");
    fs::create_directories(folder);
    // stem drops the reference's extension, so the suffix brings the whole ending: a.png with
    // ".diff.png" becomes a.diff.png.
    return folder / (golden.stem().string() + suffix);
}

bool writePng(const fs::path& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    std::vector<uint8_t> png;
    if (!Vurne::EncodePng(rgba.data(), width, height, width * 4, png)) return false;
    fs::create_directories(path.parent_path());
    TestFiles::writeBytes(path, png);
    // Comparing the size on disk with the encoded size catches a file that was written short.
    return fs::file_size(path) == png.size();
}

// Opaque red where the pixels differ, opaque black where they agree.
std::vector<uint8_t> differenceMap(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    // Starts as zeros, so only red and alpha need setting below. Both pictures must have the same
    // size, since expected is indexed by positions in actual.
    std::vector<uint8_t> map(actual.size(), 0);
    for (size_t at = 0; at + 4 <= map.size(); at += 4) {
        const bool same = std::equal(&actual[at], &actual[at] + 4, &expected[at]);
        map[at] = same ? 0 : 255;
        map[at + 3] = 255;
    }
    return map;
}

// Leaves the picture and its difference map (when the sizes agree) for a look.
std::string leaveFailure(const fs::path& golden, const std::vector<uint8_t>& rgba, int width, int height,
                         const std::vector<uint8_t>* expected)
{
    const fs::path actualPath = failurePath(golden, ".actual.png");
    writePng(actualPath, rgba, width, height);
    std::string seen = "; see " + actualPath.string();
    if (expected != nullptr) {
        const fs::path diffPath = failurePath(golden, ".diff.png");
        writePng(diffPath, differenceMap(rgba, *expected), width, height);
        seen += " and " + diffPath.string();
    }
    return seen;
}

}  // namespace

bool updating()
{
    const char* update = std::getenv("VASKEL_UPDATE_GOLDEN");
    // Only the exact text "1" switches updating on; "0", "true" or an empty value still compare.
    return update != nullptr && std::string(update) == "1";
}

testing::AssertionResult matchesPicture(const std::vector<uint8_t>& rgba, int width, int height,
                                        const fs::path& golden)
{
    // Checked before either use of the buffer, as the encoder and the comparison both rely on this
    // length. The casts make the product size_t, so a large picture does not overflow int.
    if (rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return testing::AssertionFailure() << "a " << width << " x " << height << " picture of "
                                           << rgba.size() << " bytes, compared with " << golden;
    // Comes before the reference is read, so that a new one can be made where none exists yet.
    if (updating()) {
        if (!writePng(golden, rgba, width, height))
            return testing::AssertionFailure() << "cannot write " << golden;
        return testing::AssertionSuccess();
    }
    const std::vector<uint8_t> bytes = TestFiles::readBytes(golden);
    // An empty file counts as missing here, since it cannot be a picture.
    if (bytes.empty()) return testing::AssertionFailure() << "missing golden " << golden << kRegenerate;
    Vurne::SImage expected;
    std::string error;
    if (!Vurne::DecodeImage(bytes.data(), bytes.size(), expected, error))
        return testing::AssertionFailure() << golden << ": " << error;
    // The pixel comparison below needs equal dimensions. With different ones no difference map can
    // be drawn, hence the nullptr.
    if (expected.width != width || expected.height != height)
        return testing::AssertionFailure()
               << golden << " is " << expected.width << " x " << expected.height << ", the picture " << width
               << " x " << height << leaveFailure(golden, rgba, width, height, nullptr);
    // This form of mismatch takes no end for the second range and relies on the checks above for
    // its length.
    const auto [got, wanted] = std::mismatch(rgba.begin(), rgba.end(), expected.rgba.begin());
    if (got == rgba.end()) return testing::AssertionSuccess();
    // Turns the byte offset into a place in the picture: with width 10, offset 94 is pixel 23, so
    // (3, 2), channel 2. The int casts below print the values as numbers instead of characters.
    const size_t at = static_cast<size_t>(got - rgba.begin());
    const size_t pixel = at / 4;
    return testing::AssertionFailure()
           << "differs from " << golden << " first at pixel (" << pixel % width << ", " << pixel / width
           << ") channel " << at % 4 << ": got " << int(*got) << ", expected " << int(*wanted)
           << leaveFailure(golden, rgba, width, height, &expected.rgba);
}

testing::AssertionResult matchesPicture(const Vurne::SImage& image, const fs::path& golden)
{
    return matchesPicture(image.rgba, image.width, image.height, golden);
}

testing::AssertionResult matchesTexture(Vurne::ITexture* texture, const fs::path& golden)
{
    if (texture->Lock(6, 0) < 0) return testing::AssertionFailure() << "no pixels to compare with " << golden;
    const int width = texture->GetSize()[0];
    const int height = texture->GetSize()[1];
    // The pixels are copied while the texture is locked, so the comparison can run after Unlock.
    // The copy takes width * height * 4 bytes in one piece, rows without padding.
    const std::vector<uint8_t> rgba(texture->GetData(),
                                    texture->GetData() + static_cast<size_t>(width) * height * 4);
    texture->Unlock();
    return matchesPicture(rgba, width, height, golden);
}

testing::AssertionResult matchesBytes(const std::vector<uint8_t>& bytes, const fs::path& golden)
{
    if (updating()) {
        fs::create_directories(golden.parent_path());
        TestFiles::writeBytes(golden, bytes);
        return testing::AssertionSuccess();
    }
    // Tests for existence, not for content as the picture comparison does, because an empty record
    // is a valid reference.
    if (!fs::exists(golden)) return testing::AssertionFailure() << "missing golden " << golden << kRegenerate;
    const std::vector<uint8_t> expected = TestFiles::readBytes(golden);
    // With both ends given, the search stops at the shorter range, and the two are equal only if
    // both ran out together.
    const auto [got, wanted] = std::mismatch(bytes.begin(), bytes.end(), expected.begin(), expected.end());
    if (got == bytes.end() && wanted == expected.end()) return testing::AssertionSuccess();
    const fs::path actualPath = failurePath(golden, ".actual" + golden.extension().string());
    TestFiles::writeBytes(actualPath, bytes);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "differs from " << golden << " (" << bytes.size() << " bytes, expected " << expected.size()
            << ")";
    // When one is the beginning of the other, say 5 bytes against 8, there is no differing pair to
    // show and the sizes alone tell the difference.
    if (got != bytes.end() && wanted != expected.end())
        failure << " first at byte " << (got - bytes.begin()) << ": got " << int(*got) << ", expected "
                << int(*wanted);
    return failure << kRegenerate << "; see " << actualPath;
}

}  // namespace Golden
