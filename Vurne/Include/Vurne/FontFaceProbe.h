#pragma once
// What tests and tools may ask of a face this loader made, without the
// FreeType headers: the file it came from and the family it answers to.
#include <string>

namespace Vurne {

class IFontFace;
class IFileSystem;
class IFontLoader;

// The added file's name or the installed path; "" for a face not made here.
std::string FontFaceSourcePath(IFontFace* face);
// True when the font the face came from has the family name; false for a
// default face that stands in for a family that is not there.
bool FontFaceAnswersToFamily(IFontFace* face, const std::string& family);
// A loader over fileSystem (may be null: no added files can be read).
IFontLoader* CreateFreeTypeFontLoader(IFileSystem* fileSystem);
// True when the installed font that a loader made here would take for the
// family answers to that name. Unlike making a face, asking prints nothing
// for a family that is not installed.
bool InstalledFontHasFamily(IFontLoader* loader, const std::string& family);

}  // namespace Vurne
