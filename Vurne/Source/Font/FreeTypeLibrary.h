#pragma once
// The FreeType library and fontconfig configuration shared by a font loader
// and every face it made: faces keep them alive through shared pointers,
// so a face may outlive its loader.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Font/CFontFileBytes.h"

namespace Vurne {

struct SFaceSource;

class CFreeTypeLibrary {
public:
    CFreeTypeLibrary();
    ~CFreeTypeLibrary();
    CFreeTypeLibrary(const CFreeTypeLibrary&) = delete;
    CFreeTypeLibrary& operator=(const CFreeTypeLibrary&) = delete;

    FT_Library library() const { return m_library; }  // null when FreeType failed
    // fontconfig's configuration, read at the first call: reading it parses
    // every configuration file and cache of the system, which a game whose
    // fonts all come with it need never do. Null when fontconfig failed.
    FcConfig* fontconfig();

    // Opening a face parses its tables again each time, which costs far more
    // than rendering a title's characters; a face that is no longer used is
    // kept open for the next face made from the same source. The few most
    // recently kept stay; older ones are closed.
    FT_Face takeIdleFace(const SFaceSource& source);
    void keepIdleFace(const SFaceSource& source, FT_Face face);

private:
    struct SIdleFace {
        std::shared_ptr<const CFontFileBytes> bytes;  // keeps a memory face's bytes alive
        std::string path;
        int index = 0;
        FT_Face face = nullptr;
    };
    static constexpr size_t kMaxIdleFaces = 8;

    FT_Library m_library = nullptr;
    std::once_flag m_configRead;
    FcConfig* m_config = nullptr;
    std::mutex m_idleMutex;
    std::deque<SIdleFace> m_idleFaces;  // oldest first
};

// Where a face comes from: the bytes of an added font file (kept in memory)
// or an installed file, and the face index inside it.
struct SFaceSource {
    std::shared_ptr<const CFontFileBytes> bytes;  // set for added files
    std::string path;                             // the added name, or the installed file
    int index = 0;
    bool isBold = false;
    bool isItalic = false;
};

// Opens face `index` of bytes as FreeType's face, reading through a stream
// that keeps the bytes alive until the face is done.
FT_Error OpenFontFileFace(FT_Library library, const std::shared_ptr<const CFontFileBytes>& bytes, int index,
                          FT_Face* face);

// Opens the face of source at size pixels per em (an idle one of the same
// source when the library keeps one); null when it cannot.
FT_Face OpenFace(CFreeTypeLibrary& library, const SFaceSource& source, int size);

}  // namespace Vurne
