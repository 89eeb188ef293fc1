#include "GtkFunctions.h"

#ifdef VASKEL_HAVE_GTK

#include "Platform/CSharedLibrary.h"

namespace Game {

#define VASKEL_GTK_POINTER(function) decltype(&::function) function = nullptr;
VASKEL_GTK_FUNCTIONS(VASKEL_GTK_POINTER)
#undef VASKEL_GTK_POINTER

namespace {

// The toolkit's library; a symbol lookup in it also searches the libraries
// it needs (GDK, cairo, GObject, the pixel-buffer loader).
constexpr const char* kGtkLibrary = "libgtk-3.so.0";

// Empty when the library opened and every function was found.
std::string LoadAll()
{
    static Platform::CSharedLibrary library;
    std::string failure;
    if (!library.open(kGtkLibrary, failure)) return failure;
#define VASKEL_GTK_RESOLVE(function) \
    if (!library.resolve(#function, function, failure)) return failure;
    VASKEL_GTK_FUNCTIONS(VASKEL_GTK_RESOLVE)
#undef VASKEL_GTK_RESOLVE
    return failure;
}

}  // namespace

bool LoadGtk(std::string& failure)
{
    static const std::string loadFailure = LoadAll();
    failure = loadFailure;
    return loadFailure.empty();
}

}  // namespace Game

#endif  // VASKEL_HAVE_GTK
