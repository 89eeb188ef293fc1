#pragma once
// Exact comparison with the reference files under Tests/Data: pictures to
// the bit, records to the byte. With VASKEL_UPDATE_GOLDEN=1 in the
// environment each comparison writes what the test made as the new
// reference instead, and passes; review the new files before committing.
//
// A difference leaves what the test made beside the build, under
// <build>/<reference folder>-failures/ (e.g. build/sanitize/render-failures):
// a picture as <name>.actual.png with <name>.diff.png marking the differing
// pixels in red, a record as <name>.actual<ext>.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Vurne {
struct SImage;
class ITexture;
}  // namespace Vurne

namespace Golden {

// True when VASKEL_UPDATE_GOLDEN=1.
bool updating();

// width x height RGBA8 rows, without padding, equal the PNG picture `golden`.
testing::AssertionResult matchesPicture(const std::vector<uint8_t>& rgba, int width, int height,
                                        const std::filesystem::path& golden);
testing::AssertionResult matchesPicture(const Vurne::SImage& image, const std::filesystem::path& golden);
// The texture's pixels equal the PNG picture `golden`.
testing::AssertionResult matchesTexture(Vurne::ITexture* texture, const std::filesystem::path& golden);

// The bytes equal the file `golden`.
testing::AssertionResult matchesBytes(const std::vector<uint8_t>& bytes, const std::filesystem::path& golden);

}  // namespace Golden
