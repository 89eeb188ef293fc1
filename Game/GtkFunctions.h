#pragma once
// The desktop toolkit's functions as the launcher dialog and the message
// boxes call them: pointers filled when the first of them opens (LoadGtk),
// so that a game that shows neither (--nodlg, headless runs) never loads
// GTK and the libraries behind it, which cost more at start-up than the
// game's own work. The pointers are declared in namespace Game under the functions' own
// names: code in Game, and the toolkit's macros expanded there (GTK_DIALOG,
// g_signal_connect), find them before GTK's global declarations, so the
// dialog's code reads as plain GTK.
#ifdef VASKEL_HAVE_GTK
#include <gtk/gtk.h>

#include <string>

// X(function) for every toolkit function the dialogs call.
#define VASKEL_GTK_FUNCTIONS(X)                    \
    X(cairo_get_source)                            \
    X(cairo_paint)                                 \
    X(cairo_pattern_set_filter)                    \
    X(cairo_scale)                                 \
    X(g_object_ref)                                \
    X(g_object_unref)                              \
    X(g_signal_connect_data)                       \
    X(g_source_remove)                             \
    X(g_timeout_add)                               \
    X(g_type_check_instance_cast)                  \
    X(gdk_cairo_set_source_pixbuf)                 \
    X(gdk_pixbuf_get_height)                       \
    X(gdk_pixbuf_get_width)                        \
    X(gdk_pixbuf_loader_close)                     \
    X(gdk_pixbuf_loader_get_pixbuf)                \
    X(gdk_pixbuf_loader_new_with_type)             \
    X(gdk_pixbuf_loader_write)                     \
    X(gtk_box_get_type)                            \
    X(gtk_box_new)                                 \
    X(gtk_box_pack_start)                          \
    X(gtk_button_new_with_label)                   \
    X(gtk_check_button_new_with_label)             \
    X(gtk_combo_box_get_active)                    \
    X(gtk_combo_box_get_type)                      \
    X(gtk_combo_box_set_active)                    \
    X(gtk_combo_box_text_append_text)              \
    X(gtk_combo_box_text_get_type)                 \
    X(gtk_combo_box_text_new)                      \
    X(gtk_container_add)                           \
    X(gtk_container_get_type)                      \
    X(gtk_container_set_border_width)              \
    X(gtk_dialog_add_button)                       \
    X(gtk_dialog_get_content_area)                 \
    X(gtk_dialog_get_type)                         \
    X(gtk_dialog_get_widget_for_response)          \
    X(gtk_dialog_new)                              \
    X(gtk_dialog_response)                         \
    X(gtk_dialog_run)                              \
    X(gtk_dialog_set_default_response)             \
    X(gtk_disable_setlocale)                       \
    X(gtk_drawing_area_new)                        \
    X(gtk_events_pending)                          \
    X(gtk_fixed_get_type)                          \
    X(gtk_fixed_new)                               \
    X(gtk_fixed_put)                               \
    X(gtk_frame_new)                               \
    X(gtk_image_new_from_icon_name)                \
    X(gtk_init_check)                              \
    X(gtk_label_get_type)                          \
    X(gtk_label_new)                               \
    X(gtk_label_set_line_wrap)                     \
    X(gtk_label_set_max_width_chars)               \
    X(gtk_label_set_xalign)                        \
    X(gtk_main_iteration)                          \
    X(gtk_radio_button_get_type)                   \
    X(gtk_radio_button_new_with_label)             \
    X(gtk_radio_button_new_with_label_from_widget) \
    X(gtk_scrolled_window_get_type)                \
    X(gtk_scrolled_window_new)                     \
    X(gtk_scrolled_window_set_shadow_type)         \
    X(gtk_text_buffer_set_text)                    \
    X(gtk_text_view_get_buffer)                    \
    X(gtk_text_view_get_type)                      \
    X(gtk_text_view_new)                           \
    X(gtk_text_view_set_cursor_visible)            \
    X(gtk_text_view_set_editable)                  \
    X(gtk_text_view_set_wrap_mode)                 \
    X(gtk_toggle_button_get_active)                \
    X(gtk_toggle_button_get_type)                  \
    X(gtk_toggle_button_set_active)                \
    X(gtk_widget_destroy)                          \
    X(gtk_widget_get_allocated_height)             \
    X(gtk_widget_get_allocated_width)              \
    X(gtk_widget_grab_focus)                       \
    X(gtk_widget_set_can_default)                  \
    X(gtk_widget_set_size_request)                 \
    X(gtk_widget_set_valign)                       \
    X(gtk_widget_show_all)                         \
    X(gtk_window_get_type)                         \
    X(gtk_window_set_default)                      \
    X(gtk_window_set_deletable)                    \
    X(gtk_window_set_keep_above)                   \
    X(gtk_window_set_modal)                        \
    X(gtk_window_set_position)                     \
    X(gtk_window_set_resizable)                    \
    X(gtk_window_set_title)

namespace Game {

#define VASKEL_GTK_POINTER(function) extern decltype(&::function) function;
VASKEL_GTK_FUNCTIONS(VASKEL_GTK_POINTER)
#undef VASKEL_GTK_POINTER

// Opens the toolkit and fills every pointer above the first time it is
// called. True when they are usable; false when the library or a function
// is missing, with failure saying which (the same on every call).
bool LoadGtk(std::string& failure);

// LoadGtk, then connects the toolkit to the display, once, on the calling
// thread (the main thread: GTK is used from it only). True when its windows
// can be shown; else failure says why (the same on every call). The game
// formats numbers itself: the toolkit does not switch the process to the
// user's locale.
bool StartGtk(std::string& failure);

// What RunDialog returns when a stop signal ended the dialog.
constexpr int kResponseStopped = -100;

// gtk_dialog_run, which also ends, with kResponseStopped, as soon as a stop
// signal waits (Platform/StopSignals.h).
int RunDialog(GtkDialog* dialog);

}  // namespace Game

#endif  // VASKEL_HAVE_GTK
