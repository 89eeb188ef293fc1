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

}  // namespace

bool LoadGtk(std::string& failure)
{
    const auto resolveAll = [](const Platform::CSharedLibrary(&library)[1], std::string& failure) {
#define VASKEL_GTK_RESOLVE(function) \
    if (!library[0].resolve(#function, function, failure)) return;
        VASKEL_GTK_FUNCTIONS(VASKEL_GTK_RESOLVE)
#undef VASKEL_GTK_RESOLVE
    };
    return Platform::CSharedLibrary::openOnce({kGtkLibrary}, resolveAll, failure);
}

}  // namespace Game

#endif  // VASKEL_HAVE_GTK
