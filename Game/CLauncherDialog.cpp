/*
 * Builds the launcher window with GTK 3, runs it until a response arrives and turns that response
 * into a result code. One SDialogControls on the stack of run() links the parts: buildDialog()
 * fills it, and the signal handlers reach the model and widgets through its address. Start copies
 * the controls into the model before it ends the dialog, while the manual and save-folder buttons
 * leave the dialog open. Without VASKEL_HAVE_GTK the same two methods only report that no dialog
 * can be shown.
 */
#include "CLauncherDialog.h"

#include "CLauncherModel.h"

#ifdef VASKEL_HAVE_GTK
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GtkFunctions.h"
#include "GtkMessageBox.h"
#include "LauncherBanner.h"
#include "Platform/MessageBox.h"
#include "Platform/StopSignals.h"
#endif

namespace Game {

#ifdef VASKEL_HAVE_GTK

namespace {

// Looks only at the environment and opens no connection, so true does not promise a working
// display: run() must still handle StartGtk() failing. A variable that is set but empty counts as
// unset.
bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && value[0] != '\0') return true;
    }
    return false;
}

// The layout is drawn in dialog units (418 by 217) and scaled to pixels,
// with room for the desktop's larger font.
constexpr double kUnitX = 1.75;
// At these scales the 418 by 217 layout asks for 731 by 434 pixels, the half pixel of 731.5 being
// cut off.
constexpr double kUnitY = 2.0;
// Positive values stay clear of GTK's built-in response ids, which are negative.
constexpr int kResponseStart = 1;
constexpr int kResponseQuit = 2;

// Signal handlers keep this struct's address, so it must outlive the dialog. The widgets belong to
// the dialog once placed in it; `banner` is a reference of its own that run() releases.
struct SDialogControls {
    CLauncherModel* model = nullptr;
    GtkWidget* dialog = nullptr;
    GtkWidget* fullScreen = nullptr;
    GtkWidget* resolution = nullptr;
    GtkWidget* photosensitivity = nullptr;
    GdkPixbuf* banner = nullptr;
};

// Position and size are each truncated to whole pixels. Start Game at 249, 27 with size 78 by 23
// lands at 435, 54 and asks for 136 by 46. The size is a minimum, so GTK may make a control
// larger.
void place(GtkWidget* layout, GtkWidget* control, int x, int y, int width, int height)
{
    gtk_widget_set_size_request(control, static_cast<int>(width * kUnitX), static_cast<int>(height * kUnitY));
    gtk_fixed_put(GTK_FIXED(layout), control, static_cast<int>(x * kUnitX), static_cast<int>(y * kUnitY));
}

// Group boxes are frames behind the controls they surround, as in the
// layout they come from.
void placeGroup(GtkWidget* layout, const char* label, int x, int y, int width, int height)
{
    // The frame holds no children: the controls are its siblings in the layout. Add the group
    // before its controls so that they are drawn over it.
    place(layout, gtk_frame_new(label), x, y, width, height);
}

// Returns a reference the caller must release, or null when the embedded PNG cannot be decoded.
GdkPixbuf* loadBanner()
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* image = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, kLauncherBannerPng, kLauncherBannerPngSize, nullptr);
    // Closing comes first in the condition so that it happens even after a failed write; a loader
    // has to be closed before its last reference goes.
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
        image = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns the image, so without this extra reference the unref below would free
        // it.
        if (image) g_object_ref(image);
    }
    g_object_unref(loader);
    return image;
}

// The banner fills its frame, scaled from the top-left corner.
gboolean drawBanner(GtkWidget* area, cairo_t* cairo, gpointer data)
{
    GdkPixbuf* image = static_cast<SDialogControls*>(data)->banner;
    if (!image) return FALSE;
    const double width = gtk_widget_get_allocated_width(area);
    const double height = gtk_widget_get_allocated_height(area);
    // The two axes scale independently, so the image is stretched to the area. Scaling must
    // precede setting the source, because cairo fixes a source to the transformation in force at
    // that moment.
    cairo_scale(cairo, width / gdk_pixbuf_get_width(image), height / gdk_pixbuf_get_height(image));
    gdk_cairo_set_source_pixbuf(cairo, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_GOOD);
    cairo_paint(cairo);
    return TRUE;
}

// The model must take the values before the response is sent, since run() destroys the widgets
// once the loop returns. A combo box without a selection gives -1, for which
// CLauncherModel::start() keeps the width and height already in the settings.
void onStart(GtkButton*, gpointer data)
{
    auto* controls = static_cast<SDialogControls*>(data);
    controls->model->chooseFromDialog(
        gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(controls->fullScreen)),
        gtk_combo_box_get_active(GTK_COMBO_BOX(controls->resolution)),
        gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(controls->photosensitivity)));
    gtk_dialog_response(GTK_DIALOG(controls->dialog), kResponseStart);
}

void onQuit(GtkButton*, gpointer data)
{
    gtk_dialog_response(GTK_DIALOG(static_cast<SDialogControls*>(data)->dialog), kResponseQuit);
}

// A box over the launcher, drawn by GTK, which the launcher has started
// already: a game without desktop message boxes (VURNE_VIDEO=headless) shows
// it too.
void tellPlayer(const SDialogControls& controls, const std::string& report)
{
    static const Platform::MessageBoxPresenter box = makeGtkMessageBoxPresenter({});
    box({nullptr, report, controls.model->caption, Platform::MB_ICONWARNING});
}

void onManual(GtkButton*, gpointer data)
{
    const auto& controls = *static_cast<SDialogControls*>(data);
    std::string report;
    if (!controls.model->openManual(report)) tellPlayer(controls, report);
}

// A true result does not mean that a viewer opened: the model also returns true for an empty or
// missing folder, and no box appears.
void onSaveFolder(GtkButton*, gpointer data)
{
    const auto& controls = *static_cast<SDialogControls*>(data);
    std::string report;
    if (!controls.model->openSaveFolder(report)) tellPlayer(controls, report);
}

// G_CALLBACK drops the handler's type, so the typed parameter is what lets the compiler check the
// signature.
GtkWidget* addButton(GtkWidget* layout, const char* label, int x, int y, int width, int height,
                     void (*handler)(GtkButton*, gpointer), SDialogControls& controls)
{
    GtkWidget* button = gtk_button_new_with_label(label);
    g_signal_connect(button, "clicked", G_CALLBACK(handler), &controls);
    place(layout, button, x, y, width, height);
    return button;
}

GtkWidget* makeInformationBox(const std::string& text)
{
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    return scrolled;
}

// Needs `controls.model` set beforehand and fills in the other fields. The caller destroys the
// returned dialog.
GtkWidget* buildDialog(SDialogControls& controls)
{
    CLauncherModel& model = *controls.model;
    GtkWidget* dialog = gtk_dialog_new();
    controls.dialog = dialog;
    gtk_window_set_title(GTK_WINDOW(dialog), model.caption.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);

    GtkWidget* layout = gtk_fixed_new();
    gtk_widget_set_size_request(layout, static_cast<int>(418 * kUnitX), static_cast<int>(217 * kUnitY));
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), layout);

    GtkWidget* start = addButton(layout, "Start Game", 249, 27, 78, 23, onStart, controls);
    addButton(layout, "Quit", 333, 27, 78, 22, onQuit, controls);

    placeGroup(layout, "Display", 6, 138, 229, 54);
    placeGroup(layout, "Screen Mode", 13, 151, 101, 36);
    GtkWidget* windowed = gtk_radio_button_new_with_label(nullptr, "Windowed");
    // Sharing the group of `windowed` keeps one of the two buttons active, so onStart() need only
    // read this one.
    controls.fullScreen =
        gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(windowed), "Fullscreen");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(model.screenMode == 0 ? windowed : controls.fullScreen),
                                 TRUE);
    place(layout, windowed, 19, 162, 45, 10);
    place(layout, controls.fullScreen, 19, 175, 57, 10);

    placeGroup(layout, "Resolution", 120, 150, 108, 36);
    controls.resolution = gtk_combo_box_text_new();
    for (const SLauncherResolution& size : kLauncherResolutions)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(controls.resolution), size.text);
    // An index outside the list selects nothing instead of a wrong row; index 3, for example,
    // selects 1280x720.
    const bool listed =
        model.resolution >= 0 && model.resolution < static_cast<int>(kLauncherResolutions.size());
    gtk_combo_box_set_active(GTK_COMBO_BOX(controls.resolution), listed ? model.resolution : -1);
    place(layout, controls.resolution, 126, 164, 96, 14);

    controls.photosensitivity =
        gtk_check_button_new_with_label("Photosensitivity Mode (Reduces Flashing Effects)");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(controls.photosensitivity), model.photosensitivity != 0);
    place(layout, controls.photosensitivity, 6, 197, 173, 10);

    placeGroup(layout, "System Info", 246, 63, 162, 119);
    place(layout, makeInformationBox(model.systemInfo), 252, 75, 150, 82);
    addButton(layout, "User's Manual", 252, 163, 150, 14, onManual, controls);
    placeGroup(layout, "Other", 246, 181, 162, 31);
    addButton(layout, "Open Save Folder", 259, 191, 138, 14, onSaveFolder, controls);

    controls.banner = loadBanner();
    GtkWidget* banner = gtk_drawing_area_new();
    g_signal_connect(banner, "draw", G_CALLBACK(drawBanner), &controls);
    place(layout, banner, 6, 6, 228, 127);

    // GTK requires a widget to be able to be the default before a window accepts it as such; Enter
    // can then start the game.
    gtk_widget_set_can_default(start, TRUE);
    gtk_window_set_default(GTK_WINDOW(dialog), start);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(start);
    return dialog;
}

}  // namespace

bool CLauncherDialog::isAvailable()
{
    return hasDisplay();
}

int CLauncherDialog::run(CLauncherModel& model)
{
    std::string failure;
    if (!StartGtk(failure)) {
        std::fprintf(stderr, "vaskel: the launcher cannot be shown: %s\n", failure.c_str());
        return kFailed;
    }

    SDialogControls controls;
    controls.model = &model;
    GtkWidget* dialog = buildDialog(controls);
    const int response = RunDialog(GTK_DIALOG(dialog));
    // Destroying the dialog comes before the banner is released, so no draw handler can use a
    // freed image.
    gtk_widget_destroy(dialog);
    if (controls.banner) g_object_unref(controls.banner);
    // Let the window close on the screen before start-up goes on.
    while (gtk_events_pending()) gtk_main_iteration();
    // A stop signal (Ctrl+C, SIGTERM, SIGHUP) while the launcher is up: the game ends without starting.
    if (response == kResponseStopped) Platform::StopGame(Platform::PendingStopSignal());
    // Any response other than Start, including closing the window, counts as quitting.
    return response == kResponseStart ? kStart : kQuit;
}

#else

bool CLauncherDialog::isAvailable()
{
    return false;
}

// Leaves the model untouched.
int CLauncherDialog::run(CLauncherModel&)
{
    return kFailed;
}

#endif

}  // namespace Game
