// Message boxes as GTK dialogs on a virtual X display (Xvfb, started here;
// the tests skip when Xvfb or GTK is missing). The boxes run in a child
// process of this test binary, as the program runs them: the stop signals
// handled, the GTK presenter installed. The child reads each dialog while it
// is up, answers it as its case says (a button, Escape, or SIGTERM), and
// checks the answers.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CChildProcess.h"
#include "CXvfb.h"
#include "GtkMessageBox.h"
#include "Platform/MessageBox.h"
#include "Platform/StopSignals.h"

#ifdef VASKEL_HAVE_GTK
#include <gtk/gtk.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "VASKEL_GTK_BOX_CHILD";

TEST(GtkMessageBox, BoxesShowTheirTextButtonsAndIconAndEndOnASignal)
{
#ifndef VASKEL_HAVE_GTK
    GTEST_SKIP() << "the program was built without GTK";
#endif
    CXvfb xvfb;
    if (!xvfb.start()) GTEST_SKIP() << "Xvfb is not available";
    std::vector<std::string> environment = CChildProcess::currentEnvironment();
    CChildProcess::removeEntry(environment, "WAYLAND_DISPLAY");
    CChildProcess::setEntry(environment, "DISPLAY", xvfb.display());
    CChildProcess::setEntry(environment, kChildVariable, "1");
    CChildProcess::setEntry(environment, "NO_AT_BRIDGE", "1");
    CChildProcess::setEntry(environment, "GSETTINGS_BACKEND", "memory");
    CChildProcess::setEntry(environment, "GTK_THEME", "Adwaita");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const SChildRun child =
        runChild({self, "--gtest_filter=GtkMessageBoxChild.*", "--gtest_brief=1"}, environment);
    EXPECT_EQ(child.status, 0) << child.output;
}

#ifdef VASKEL_HAVE_GTK

// What the child saw of a box, and how it answers it.
struct SBoxCase {
    const char* name;
    unsigned style;
    std::vector<std::string> answers;  // "Escape", "SIGTERM" or a button's label, in turn
    int expectedAnswer;
    std::vector<std::string> expectedButtons;
    std::string expectedDefault;
    std::string expectedIcon;  // empty: no icon
};

struct SSeenBox {
    const SBoxCase* box = nullptr;
    size_t answered = 0;
    int dialogsSeen = 0;
    std::string title;
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
    std::string defaultButton;
    std::string icon;
    std::vector<GtkWidget*> buttonWidgets;
};

void collect(GtkWidget* widget, SSeenBox& seen)
{
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) {
        const std::string label = gtk_button_get_label(GTK_BUTTON(widget));
        seen.buttons.push_back(label);
        seen.buttonWidgets.push_back(widget);
        if (gtk_widget_has_default(widget)) seen.defaultButton = label;
    } else if (GTK_IS_LABEL(widget)) {
        seen.texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    } else if (GTK_IS_IMAGE(widget)) {
        const gchar* name = nullptr;
        gtk_image_get_icon_name(GTK_IMAGE(widget), &name, nullptr);
        seen.icon = name ? name : "";
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next) collect(GTK_WIDGET(child->data), seen);
        g_list_free(children);
    }
}

GtkWidget* shownDialog()
{
    GtkWidget* dialog = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* entry = windows; entry; entry = entry->next) {
        if (GTK_IS_DIALOG(entry->data) && gtk_widget_get_visible(GTK_WIDGET(entry->data)))
            dialog = GTK_WIDGET(entry->data);
    }
    g_list_free(windows);
    return dialog;
}

// Polled from the box's own event loop: reads the box once it is up, then
// gives one answer per turn.
gboolean driveBox(gpointer data)
{
    SSeenBox& seen = *static_cast<SSeenBox*>(data);
    GtkWidget* dialog = shownDialog();
    if (!dialog || seen.answered >= seen.box->answers.size()) return G_SOURCE_CONTINUE;
    if (seen.answered == 0) {
        ++seen.dialogsSeen;
        seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
        collect(dialog, seen);
    }
    const std::string& answer = seen.box->answers[seen.answered++];
    if (answer == "Escape") {
        g_signal_emit_by_name(dialog, "close");
    } else if (answer == "SIGTERM") {
        raise(SIGTERM);
    } else {
        for (size_t i = 0; i < seen.buttons.size(); ++i) {
            if (seen.buttons[i] == answer) gtk_button_clicked(GTK_BUTTON(seen.buttonWidgets[i]));
        }
    }
    return G_SOURCE_CONTINUE;
}

// Runs in the child process only.
TEST(GtkMessageBoxChild, ShowAndAnswerBoxes)
{
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by GtkMessageBox in a child process";
    Platform::InstallStopSignals();
    int fallbackCalls = 0;
    Platform::setMessageBoxPresenter(
        Game::makeGtkMessageBoxPresenter([&](const Platform::SMessageBoxRequest&) {
            ++fallbackCalls;
            return 0;
        }));

    const std::string caption = "起動エラー";
    const std::string text = "システム情報の読み込みに失敗しました";
    using namespace Platform;
    const SBoxCase cases[] = {
        {"error", MB_ICONERROR, {"OK"}, IDOK, {"OK"}, "OK", "dialog-error"},
        {"yes or no: Escape does nothing",
         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
         {"Escape", "Yes"},
         IDYES,
         {"Yes", "No"},
         "No",
         "dialog-question"},
        {"Escape cancels",
         MB_OKCANCEL | MB_ICONWARNING,
         {"Escape"},
         IDCANCEL,
         {"OK", "Cancel"},
         "OK",
         "dialog-warning"},
        {"three buttons",
         MB_YESNOCANCEL | MB_ICONINFORMATION,
         {"No"},
         IDNO,
         {"Yes", "No", "Cancel"},
         "Yes",
         "dialog-information"},
        {"plain", MB_OK, {"Escape"}, IDOK, {"OK"}, "OK", ""},
        {"a stop signal ends the box", MB_YESNO, {"SIGTERM"}, 0, {"Yes", "No"}, "Yes", ""},
    };
    for (const SBoxCase& box : cases) {
        SCOPED_TRACE(box.name);
        SSeenBox seen;
        seen.box = &box;
        const guint driver = g_timeout_add(50, driveBox, &seen);
        EXPECT_EQ(messageBox(nullptr, text, caption, box.style), box.expectedAnswer);
        g_source_remove(driver);
        EXPECT_EQ(seen.dialogsSeen, 1);
        EXPECT_EQ(seen.answered, box.answers.size());
        EXPECT_EQ(seen.title, caption);
        EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), text), seen.texts.end());
        EXPECT_EQ(seen.buttons, box.expectedButtons);
        EXPECT_EQ(seen.defaultButton, box.expectedDefault);
        EXPECT_EQ(seen.icon, box.expectedIcon);
        EXPECT_EQ(shownDialog(), nullptr) << "the box is gone";
    }
    EXPECT_EQ(fallbackCalls, 0);
    EXPECT_TRUE(IsGameStopped());
    EXPECT_EQ(StoppedExitStatus(), 128 + SIGTERM);

    // Once the game is stopped no box is shown.
    SSeenBox later;
    const SBoxCase lateBox{"after the stop", MB_OK, {"OK"}, 0, {}, "", ""};
    later.box = &lateBox;
    const guint driver = g_timeout_add(50, driveBox, &later);
    EXPECT_EQ(messageBox(nullptr, text, caption, MB_OK), 0);
    g_source_remove(driver);
    EXPECT_EQ(later.dialogsSeen, 0);
}

#endif

}  // namespace
