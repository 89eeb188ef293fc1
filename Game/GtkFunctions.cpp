#include "GtkFunctions.h"

#ifdef VASKEL_HAVE_GTK

#include "Platform/CSharedLibrary.h"
#include "Platform/CStopSignalBlock.h"
#include "Platform/StopSignals.h"

namespace Game {

#define VASKEL_GTK_POINTER(function) decltype(&::function) function = nullptr;
VASKEL_GTK_FUNCTIONS(VASKEL_GTK_POINTER)
#undef VASKEL_GTK_POINTER

namespace {

// The toolkit's library; a symbol lookup in it also searches the libraries
// it needs (GDK, cairo, GObject, the pixel-buffer loader).
constexpr const char* kGtkLibrary = "libgtk-3.so.0";

// How often a dialog looks for a waiting stop signal.
constexpr guint kStopPollMilliseconds = 50;

gboolean endDialogOnStop(gpointer dialog)
{
    if (Platform::PendingStopSignal() == 0) return G_SOURCE_CONTINUE;
    gtk_dialog_response(GTK_DIALOG(dialog), kResponseStopped);
    return G_SOURCE_CONTINUE;
}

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

bool StartGtk(std::string& failure)
{
    static std::string startFailure;
    static const bool started = [] {
        // The threads GTK starts (its bus and settings workers) hold the
        // ending signals back: the thread that makes and renames new files
        // takes them.
        const Platform::CStopSignalBlock heldFromGtkThreads;
        if (!LoadGtk(startFailure)) return false;
        gtk_disable_setlocale();
        if (gtk_init_check(nullptr, nullptr)) return true;
        startFailure = "GTK cannot open the display";
        return false;
    }();
    failure = startFailure;
    return started;
}

int RunDialog(GtkDialog* dialog)
{
    const guint watch = g_timeout_add(kStopPollMilliseconds, endDialogOnStop, dialog);
    const int response = Platform::PendingStopSignal() != 0 ? kResponseStopped : gtk_dialog_run(dialog);
    g_source_remove(watch);
    return response;
}

}  // namespace Game

#endif  // VASKEL_HAVE_GTK
