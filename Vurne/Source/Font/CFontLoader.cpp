/*
 * Turns a request for a font by name, size and style into a CFontFace. Paths queued by AddFontFile
 * count only after CommitFontFiles has opened them and recorded the source, style flags and family
 * names of their faces. CreateFont looks among those records first, then goes down fontconfig's
 * sorted candidates until one opens. The sorted lists are cached under a mutex and shared with the
 * faces made from them.
 */
#include "Font/CFontLoader.h"

#include "Font/CFontFace.h"
#include "Font/CFontFileBytes.h"
#include "Font/FontFamilyNames.h"
#include "Util/CoreLog.h"
#include "Vurne/FontFaceProbe.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/MediaReport.h"

namespace Vurne {
namespace {

constexpr int kMaxFontSize = 1024;
constexpr int kBoldWeight = 600;
constexpr int kJapaneseCharset = 128;

// fontconfig's generic names stand for whatever the system prefers.
bool isGenericFamily(const std::string& name)
{
    for (const char* generic : {"sans-serif", "sans", "serif", "monospace", "mono", "system-ui"})
        if (IsSameFamilyName(name, generic)) return true;
    return false;
}

// Whether fontconfig's best candidate answers to the name.
bool bestCandidateIsNamed(const FcFontSet* candidates, const std::string& name)
{
    if (!candidates || candidates->nfont == 0) return false;
    FcChar8* family = nullptr;
    // A font can carry several family names, so the index runs until fontconfig has no more of
    // them.
    for (int i = 0; FcPatternGetString(candidates->fonts[0], FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (IsSameFamilyName(reinterpret_cast<const char*>(family), name)) return true;
    return false;
}

// The result is put into a message, so a list without a usable name still yields words that fit
// the sentence.
std::string bestCandidateFamily(const FcFontSet* candidates)
{
    FcChar8* family = nullptr;
    if (!candidates || candidates->nfont == 0 ||
        FcPatternGetString(candidates->fonts[0], FC_FAMILY, 0, &family) != FcResultMatch)
        return "another font";
    return reinterpret_cast<const char*>(family);
}

// A family that is neither added nor installed is named on standard error
// with the one that stands in for it.
void reportStandIn(const std::string& name, const FcFontSet* candidates)
{
    if (name.empty() || isGenericFamily(name) || bestCandidateIsNamed(candidates, name)) return;
    ReportUnreadableMedia(
        "font", name,
        "no added or installed font has that family name; " + bestCandidateFamily(candidates) + " stands in");
}

}  // namespace

CFontLoader::CFontLoader(IFileSystem* fileSystem)
    : m_fileSystem(fileSystem), m_library(std::make_shared<CFreeTypeLibrary>())
{
}

void CFontLoader::AddFontFile(const char* path)
{
    if (path && *path) m_addedFiles.emplace_back(path);
}

void CFontLoader::CommitFontFiles()
{
    // The records are rebuilt from the whole list of paths, so a second commit reads the earlier
    // files again instead of recording their faces twice.
    m_addedFaces.clear();
    for (const std::string& path : m_addedFiles) commitFile(path);
}

// Reads one added file and records every face in it; a file that cannot be
// read or holds no face is skipped.
void CFontLoader::commitFile(const std::string& path)
{
    const auto bytes = CFontFileBytes::Read(m_fileSystem, path);
    if (!bytes || !m_library->library()) {
        ReportFailure("font file " + path + " cannot be read; skipped");
        return;
    }
    // The real count is known only from an open face: the loop starts with 1 and face 0 raises it,
    // so a collection of four is walked from index 0 to 3.
    FT_Long faceCount = 1;
    for (FT_Long index = 0; index < faceCount; ++index) {
        FT_Face face = nullptr;
        if (OpenFontFileFace(m_library->library(), bytes, static_cast<int>(index), &face) != 0) {
            ReportFailure("font file " + path + " face " + std::to_string(index) +
                          " cannot be opened; skipped");
            // Without face 0 the count stays unknown and the file is given up; a later face that
            // fails is passed over alone.
            if (index == 0) return;
            continue;
        }
        faceCount = face->num_faces;
        SAddedFace added;
        // The faces of one file share a single bytes object, so its parts are read once for all of
        // them.
        added.source.bytes = bytes;
        added.source.path = path;
        added.source.index = static_cast<int>(index);
        added.source.isBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        added.source.isItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        added.familyNames = ReadFamilyNames(face);
        // This face served only to read flags and names, which must be taken before it is closed.
        // CreateFont opens the source anew at the size it needs.
        FT_Done_Face(face);
        m_addedFaces.push_back(std::move(added));
    }
}

// The added face of that family whose weight and slant fit best.
const CFontLoader::SAddedFace* CFontLoader::findAddedFace(const std::string& name, bool bold,
                                                          bool italic) const
{
    const SAddedFace* best = nullptr;
    int bestScore = -1;
    for (const SAddedFace& face : m_addedFaces) {
        bool named = false;
        for (const std::string& family : face.familyNames) named = named || IsSameFamilyName(family, name);
        if (!named) continue;
        // Weight counts 2 and slant 1: for a bold italic request, a bold upright face (2) beats a
        // regular italic one (1). A face that fits neither scores 0, still above the initial -1,
        // so a family that is present always gives a face. On a tie the one added first stays.
        const int score = (face.source.isBold == bold ? 2 : 0) + (face.source.isItalic == italic ? 1 : 0);
        if (score > bestScore) {
            best = &face;
            bestScore = score;
        }
    }
    // This points into m_addedFaces and is valid only until the next CommitFontFiles.
    return best;
}

// fontconfig's candidates for the name, best first; the default faces
// follow when no installed family has the name.
FcFontSet* CFontLoader::sortInstalledFaces(const std::string& name, int charset, bool bold, bool italic) const
{
    return SortInstalledFaces(*m_library, name, charset, bold, italic);
}

// Static, with the library passed in, so that a face can run the sort later without the loader.
// The caller owns the returned set and must destroy it.
FcFontSet* CFontLoader::SortInstalledFaces(CFreeTypeLibrary& library, const std::string& name, int charset,
                                           bool bold, bool italic)
{
    FcConfig* config = library.fontconfig();
    if (!config) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (!name.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (charset == kJapaneseCharset)
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the sort: the first applies the configuration's rules,
    // the second fills in properties that are still unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The FcTrue argument trims the list: a candidate that adds no characters to those before it
    // is left out.
    FcFontSet* sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted && sorted->nfont == 0) {
        FcFontSetDestroy(sorted);
        return nullptr;
    }
    return sorted;
}

std::shared_ptr<FcFontSet> CFontLoader::installedFaces(const std::string& name, int charset, bool bold,
                                                       bool italic)
{
    const bool japanese = charset == kJapaneseCharset;
    // Only the Japanese charset changes the pattern, so the key holds a flag and all other
    // charsets share one entry.
    const SortKey key{name, japanese, bold, italic};
    // The lock is held through the sort as well, so two threads with the same request sort only
    // once.
    std::lock_guard<std::mutex> lock(m_sortedMutex);
    if (const auto known = m_sortedFaces.find(key); known != m_sortedFaces.end()) return known->second;
    // A shared_ptr with its own deleter calls it even for a null pointer, hence the test inside.
    std::shared_ptr<FcFontSet> sorted(sortInstalledFaces(name, charset, bold, italic), [](FcFontSet* set) {
        if (set) FcFontSetDestroy(set);
    });
    // A full cache is emptied whole. Faces that hold a list keep it alive through their own
    // reference. A null result is cached like any other.
    if (m_sortedFaces.size() >= kMaxSortedRequests) m_sortedFaces.clear();
    m_sortedFaces.emplace(key, sorted);
    return sorted;
}

bool CFontLoader::hasInstalledFamily(const std::string& name)
{
    // Uses the same cache entry as a regular, non-Japanese CreateFont request for this name.
    return !name.empty() && bestCandidateIsNamed(installedFaces(name, 0, false, false).get(), name);
}

IFontFace* CFontLoader::CreateFont(const char* faceName, int charset, int size, int weight, int vertical,
                                   int variant, int bias)
{
    if (size < 1 || size > kMaxFontSize || !m_library->library()) return nullptr;
    const std::string name = faceName ? faceName : "";
    SFontFaceStyle style;
    style.size = size;
    // There are just two grades: 500 gives the regular style, 600 and above give bold.
    style.bold = weight >= kBoldWeight;
    style.italic = variant == 1;
    style.vertical = vertical != 0;
    style.bias = bias < 0 ? 0 : (bias > 255 ? 255 : bias);
    // An added face goes before an installed one of the same name. If it cannot be opened at this
    // size, control falls through to the installed fonts.
    if (const SAddedFace* added = name.empty() ? nullptr : findAddedFace(name, style.bold, style.italic)) {
        if (FT_Face face = OpenFace(*m_library, added->source, size)) {
            // The installed fonts stand in only for characters the added
            // face lacks: they are sorted when the first one comes.
            std::shared_ptr<CFreeTypeLibrary> library = m_library;
            const bool bold = style.bold, italic = style.italic;
            // The face may call this after the loader is gone, so it holds the library by shared
            // pointer, copies the rest, and uses the static sort rather than the loader's cache.
            auto findLater = [library, name, charset, bold, italic] {
                return std::shared_ptr<FcFontSet>(SortInstalledFaces(*library, name, charset, bold, italic),
                                                  [](FcFontSet* set) {
                                                      if (set) FcFontSetDestroy(set);
                                                  });
            };
            return new CFontFace(m_library, added->source, face, findLater, style);
        }
    }
    const std::shared_ptr<FcFontSet> installed = installedFaces(name, charset, style.bold, style.italic);
    // Here the list is already sorted, so the face's fallback request just returns it.
    const auto sortedNow = [installed] { return installed; };
    reportStandIn(name, installed.get());
    for (int i = 0; installed && i < installed->nfont; ++i) {
        FcChar8* file = nullptr;
        // A candidate that names no file, or whose file does not open, is passed over for the next
        // best.
        if (FcPatternGetString(installed->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        SFaceSource source;
        source.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(installed->fonts[i], FC_INDEX, 0, &source.index);
        if (FT_Face face = OpenFace(*m_library, source, size))
            return new CFontFace(m_library, source, face, sortedNow, style);
    }
    ReportUnreadableMedia("font", name, "no added or installed font can be opened");
    return nullptr;
}

}  // namespace Vurne

namespace Vurne {

IFontLoader* CreateFreeTypeFontLoader(IFileSystem* fileSystem)
{
    return new CFontLoader(fileSystem);
}

bool InstalledFontHasFamily(IFontLoader* loader, const std::string& family)
{
    // A null loader or one of another class makes the cast null, and the answer is false.
    auto* ours = dynamic_cast<CFontLoader*>(loader);
    return ours && ours->hasInstalledFamily(family);
}

}  // namespace Vurne
