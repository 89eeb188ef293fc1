#pragma once
// The FreeType library and fontconfig configuration shared by a font loader
// and every face it made: faces keep them alive through shared pointers,
// so a face may outlive its loader.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vurne {

class CFreeTypeLibrary {
public:
    CFreeTypeLibrary();
    ~CFreeTypeLibrary();
    CFreeTypeLibrary(const CFreeTypeLibrary&) = delete;
    CFreeTypeLibrary& operator=(const CFreeTypeLibrary&) = delete;

    FT_Library library() const { return m_library; }   // null when FreeType failed
    FcConfig* fontconfig() const { return m_config; }  // null when fontconfig failed

private:
    FT_Library m_library = nullptr;
    FcConfig* m_config = nullptr;
};

// Where a face comes from: the bytes of an added font file (kept in memory)
// or an installed file, and the face index inside it.
struct SFaceSource {
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // set for added files
    std::string path;                                   // the added name, or the installed file
    int index = 0;
    bool isBold = false;
    bool isItalic = false;
};

// Opens the face of source at size pixels per em; null when it cannot.
FT_Face OpenFace(const CFreeTypeLibrary& library, const SFaceSource& source, int size);

}  // namespace Vurne
