/*
 * Shows message boxes with GTK and hands a request on to the presenter installed before when GTK
 * cannot serve it. The presenter checks the calling thread and starts GTK on the first request
 * that needs it; then a dialog is built from the request, run until it has an answer, and
 * destroyed. Button answers serve as GTK response ids, so the player's choice comes back without a
 * lookup table. In a build without GTK the same two functions leave the existing presenter in
 * place.
 */
#include "GtkMessageBox.h"

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef VASKEL_HAVE_GTK
#include "GtkFunctions.h"
#endif

namespace Game {

#ifdef VASKEL_HAVE_GTK

namespace {

// Wide enough for a sentence, narrow enough to read as a box.
constexpr int kTextWidthInCharacters = 60;
constexpr int kSpacing = 12;

const char* iconName(unsigned style)
{
    // The icon is one value held in bits 4 to 7, not a set of separate flags, so the button bits
    // are masked off first: a style of 0x24 is compared as 0x20.
    switch (style & 0xF0) {
        case Platform::MB_ICONERROR:
            return "dialog-error";
        case Platform::MB_ICONQUESTION:
            return "dialog-question";
        case Platform::MB_ICONWARNING:
            return "dialog-warning";
        case Platform::MB_ICONINFORMATION:
            return "dialog-information";
        default:
            return nullptr;
    }
}

GtkWidget* buildBox(const Platform::SMessageBoxRequest& request)
{
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // Over the game's window, which GTK does not know as its owner.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // Yes/No boxes have no close box, as on Windows: the player chooses.
    gtk_window_set_deletable(GTK_WINDOW(dialog), Platform::messageBoxEscapeAnswer(request.style) != 0);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kSpacing);
    gtk_container_set_border_width(GTK_CONTAINER(row), kSpacing);
    if (const char* icon = iconName(request.style)) {
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    }
    GtkWidget* text = gtk_label_new(request.text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), kTextWidthInCharacters);
    gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
    gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row);

    for (const Platform::SMessageBoxButton& button : Platform::messageBoxButtons(request.style))
        gtk_dialog_add_button(GTK_DIALOG(dialog), button.label, button.answer);
    const int defaultAnswer = Platform::defaultMessageBoxAnswer(request.style);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultAnswer);
    gtk_widget_show_all(dialog);
    // This comes after the buttons are added, since the lookup goes by response id; it gives null
    // when no button carries the default answer.
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultAnswer))
        gtk_widget_grab_focus(button);
    return dialog;
}

// The button's answer; Escape and the close box give the escape answer,
// and where there is none the box stays up. A stop signal answers 0.
int runBox(GtkWidget* dialog, unsigned style)
{
    const int escapeAnswer = Platform::messageBoxEscapeAnswer(style);
    for (;;) {
        const int response = RunDialog(GTK_DIALOG(dialog));
        // The stop response is -100, so it must be tested before the escape answer, which would
        // otherwise stand in for it.
        if (response == kResponseStopped) return 0;
        // GTK's own responses, such as the -4 of a closed window, are negative, so a positive one
        // comes from a button.
        if (response > 0) return response;
        if (escapeAnswer != 0) return escapeAnswer;
    }
}

int showBox(const Platform::SMessageBoxRequest& request)
{
    GtkWidget* dialog = buildBox(request);
    const int answer = runBox(dialog, request.style);
    gtk_widget_destroy(dialog);
    // Let the box leave the screen before the game goes on.
    while (gtk_events_pending()) gtk_main_iteration();
    return answer;
}

}  // namespace

Platform::MessageBoxPresenter makeGtkMessageBoxPresenter(Platform::MessageBoxPresenter fallback)
{
    // The thread that calls this counts as the main thread from then on, so the presenter must be
    // made on the thread that runs GTK.
    const std::thread::id mainThread = std::this_thread::get_id();
    return [mainThread, fallback = std::move(fallback)](const Platform::SMessageBoxRequest& request) {
        std::string failure;
        // The thread is compared first: StartGtk connects on whichever thread calls it first, and
        // another thread must not be that one.
        if (std::this_thread::get_id() == mainThread && StartGtk(failure)) return showBox(request);
        static bool reported = false;
        // On another thread failure stays empty, so nothing is reported there; on the main thread
        // the reason is printed once, however many boxes follow.
        if (!failure.empty() && !reported) {
            reported = true;
            std::fprintf(stderr, "vaskel: message boxes cannot use GTK: %s\n", failure.c_str());
        }
        if (fallback) return fallback(request);
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        // With no presenter left to ask, the default button's answer is returned as if it had been
        // pressed.
        return Platform::defaultMessageBoxAnswer(request.style);
    };
}

bool installGtkMessageBoxes()
{
    // Setting an empty presenter hands back the current one, which the GTK presenter then keeps as
    // its fallback.
    Platform::MessageBoxPresenter current = Platform::setMessageBoxPresenter({});
    Platform::setMessageBoxPresenter(makeGtkMessageBoxPresenter(std::move(current)));
    // True says that the presenter is installed, not that GTK works: that is first tried when a
    // box is shown.
    return true;
}

#else

Platform::MessageBoxPresenter makeGtkMessageBoxPresenter(Platform::MessageBoxPresenter fallback)
{
    return fallback;
}

bool installGtkMessageBoxes()
{
    return false;
}

#endif

}  // namespace Game
