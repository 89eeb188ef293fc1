// The launcher dialog on a virtual X display (Xvfb, started here on a free
// display; the tests skip when Xvfb or GTK is missing). Each case runs the
// application's start-up in a child process of this test binary, so the
// desktop connection ends with it: the child finds the dialog's controls by
// their labels, presses Start Game or Quit, and the parent checks what
// start-up did.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "CChildProcess.h"
#include "CXvfb.h"
#include "CZeltoExConfigSerializer.h"
#include "CZeltoInitCallback.h"
#include "Platform/StopSignals.h"
#include "TestFiles.h"
#include "TestPaths.h"

#ifdef VASKEL_HAVE_GTK
#include <gtk/gtk.h>
#endif

extern char** environ;

// The font library that GTK uses keeps its caches until exit, and the
// D-Bus client library that GTK and SDL use keeps an allocation until exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kScenarioVariable = "VASKEL_LAUNCHER_SCENARIO";
constexpr const char* kFolderVariable = "VASKEL_LAUNCHER_FOLDER";

using TestFiles::readBytes;

int32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// One Xvfb for the suite.
CXvfb g_xvfb;
std::string g_display;

class LauncherDialogTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (g_xvfb.start("1280x1024x24")) g_display = g_xvfb.display();
    }

    void SetUp() override
    {
#ifndef VASKEL_HAVE_GTK
        GTEST_SKIP() << "the program was built without GTK";
#endif
        if (g_display.empty()) GTEST_SKIP() << "Xvfb is not available";
        folder = TestPaths::makeTempDir("launcherdialog");
    }

    // Runs start-up in a child, in the test's folder as the game's folder,
    // with the dialog driven as the scenario says.
    int runStartUp(const std::string& scenario)
    {
        std::vector<std::string> environment;
        // "manual": the game's manual is there, but the search path has no
        // xdg-open, as on a desktop without it; "no manual": the game came
        // without its manual.
        const bool noViewer = scenario == "manual";
        if (noViewer)
            std::ofstream(folder / "Manual.pdf") << "the manual";
        else
            fs::remove(folder / "Manual.pdf");
        for (const std::string& entry : CChildProcess::currentEnvironment()) {
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
                !(noViewer && entry.rfind("PATH=", 0) == 0))
                environment.push_back(entry);
        }
        if (noViewer) {
            fs::create_directories(folder / "no-programs");
            environment.push_back("PATH=" + (folder / "no-programs").string());
        }
        for (const std::string& entry :
             {"DISPLAY=" + g_display, std::string(kScenarioVariable) + "=" + scenario,
              std::string(kFolderVariable) + "=" + folder.string(), std::string("VURNE_VIDEO=headless"),
              std::string("NO_AT_BRIDGE=1"), std::string("GSETTINGS_BACKEND=memory"),
              std::string("GTK_THEME=Adwaita")})
            environment.push_back(entry);
        CChildProcess child;
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        const bool started = child.start({self, "--gtest_filter=LauncherDialogChild.*", "--gtest_brief=1"},
                                         environment, &actions);
        posix_spawn_file_actions_destroy(&actions);
        return started ? child.wait() : -1;
    }

    fs::path settingsFile() const
    {
        return folder / "Save" / "system.dat";
    }

    fs::path folder;
};

TEST_F(LauncherDialogTest, StartGameSavesTheChoicesAndStartUpGoesOn)
{
    ASSERT_EQ(runStartUp("start"), 0);
    const std::vector<uint8_t> bytes = readBytes(settingsFile());
    ASSERT_EQ(bytes.size(), 108u);
    EXPECT_EQ(wordAt(bytes, 11), 1920);
    EXPECT_EQ(wordAt(bytes, 15), 1080);
    EXPECT_EQ(wordAt(bytes, 19), 1) << "FullScreen";
    EXPECT_EQ(wordAt(bytes, 31), 0) << "AntiAliasType";
    EXPECT_EQ(wordAt(bytes, 100), 0) << "LauncherFlag";
    EXPECT_EQ(wordAt(bytes, 104), 1) << "PhotosensitivityMode";
    EXPECT_TRUE(fs::is_directory(folder / "Save" / "common"));
}

TEST_F(LauncherDialogTest, QuitEndsStartUpAndWritesNothing)
{
    ASSERT_EQ(runStartUp("quit"), 0);
    EXPECT_FALSE(fs::exists(settingsFile()));
    EXPECT_FALSE(fs::exists(folder / "Save" / "common"));
}

// Ctrl+C or SIGTERM while the launcher is up ends it, and start-up with it.
TEST_F(LauncherDialogTest, AStopSignalEndsTheLauncherAndStartUp)
{
    ASSERT_EQ(runStartUp("stop"), 0);
    EXPECT_FALSE(fs::exists(settingsFile()));
}

// "User's Manual" where no viewer can be started, or where the game has no
// manual: a box over the launcher says what could not be opened and why,
// and the launcher stays.
TEST_F(LauncherDialogTest, AManualThatCannotBeOpenedIsToldInABox)
{
    for (const char* scenario : {"manual", "no manual"}) {
        SCOPED_TRACE(scenario);
        ASSERT_EQ(runStartUp(scenario), 0);
        EXPECT_FALSE(fs::exists(settingsFile())) << "the launcher went on to Quit";
    }
}

#ifdef VASKEL_HAVE_GTK

// What the child found on the dialog.
struct SFoundDialog {
    std::string scenario;
    std::string title;
    std::map<std::string, GtkWidget*> buttons;  // push, radio and check buttons by label
    std::vector<std::string> groups;
    std::vector<std::string> resolutions;
    GtkWidget* resolutionList = nullptr;
    int activeResolution = -2;
    std::string information;
    bool windowedActive = false;
    bool photosensitivityActive = true;
    GtkWidget* launcher = nullptr;
    std::string boxTitle;  // the box over the launcher, when one came
    std::string boxText;
};

void collect(GtkWidget* widget, SFoundDialog& found)
{
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
        found.buttons[gtk_button_get_label(GTK_BUTTON(widget))] = widget;
    if (GTK_IS_FRAME(widget) && gtk_frame_get_label(GTK_FRAME(widget)))
        found.groups.emplace_back(gtk_frame_get_label(GTK_FRAME(widget)));
    if (GTK_IS_COMBO_BOX(widget)) {
        found.resolutionList = widget;
        GtkTreeModel* list = gtk_combo_box_get_model(GTK_COMBO_BOX(widget));
        GtkTreeIter row;
        for (bool more = gtk_tree_model_get_iter_first(list, &row); more;
             more = gtk_tree_model_iter_next(list, &row)) {
            gchar* text = nullptr;
            gtk_tree_model_get(list, &row, 0, &text, -1);
            found.resolutions.emplace_back(text ? text : "");
            g_free(text);
        }
        found.activeResolution = gtk_combo_box_get_active(GTK_COMBO_BOX(widget));
    }
    if (GTK_IS_TEXT_VIEW(widget)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter begin, end;
        gtk_text_buffer_get_bounds(buffer, &begin, &end);
        gchar* text = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
        found.information = text;
        g_free(text);
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next) collect(GTK_WIDGET(child->data), found);
        g_list_free(children);
    }
}

GtkWidget* launcherWindow()
{
    GtkWidget* window = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* entry = windows; entry; entry = entry->next) {
        if (GTK_IS_DIALOG(entry->data) && gtk_widget_get_visible(GTK_WIDGET(entry->data)))
            window = GTK_WIDGET(entry->data);
    }
    g_list_free(windows);
    return window;
}

// The text of the first label inside widget.
std::string labelText(GtkWidget* widget)
{
    if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
    std::string text;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child && text.empty(); child = child->next)
            text = labelText(GTK_WIDGET(child->data));
        g_list_free(children);
    }
    return text;
}

// Polled from the box's event loop (the button's handler runs it): notes
// the box that came over the launcher and answers it.
gboolean answerBox(gpointer data)
{
    SFoundDialog& found = *static_cast<SFoundDialog*>(data);
    GtkWidget* box = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* entry = windows; entry; entry = entry->next) {
        if (GTK_IS_DIALOG(entry->data) && entry->data != found.launcher &&
            gtk_widget_get_visible(GTK_WIDGET(entry->data)))
            box = GTK_WIDGET(entry->data);
    }
    g_list_free(windows);
    if (!box) return G_SOURCE_CONTINUE;
    found.boxTitle = gtk_window_get_title(GTK_WINDOW(box));
    found.boxText = labelText(box);
    gtk_dialog_response(GTK_DIALOG(box), 1);  // OK
    return G_SOURCE_REMOVE;
}

// Polled from the dialog's own event loop until the dialog is up.
gboolean driveDialog(gpointer data)
{
    SFoundDialog& found = *static_cast<SFoundDialog*>(data);
    GtkWidget* window = launcherWindow();
    if (!window) return G_SOURCE_CONTINUE;
    found.title = gtk_window_get_title(GTK_WINDOW(window));
    collect(window, found);
    if (found.buttons.count("Windowed"))
        found.windowedActive = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(found.buttons["Windowed"]));
    const char* photosensitivity = "Photosensitivity Mode (Reduces Flashing Effects)";
    if (found.buttons.count(photosensitivity))
        found.photosensitivityActive =
            gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(found.buttons[photosensitivity]));

    if (found.scenario == "start" && found.buttons.count("Start Game") && found.buttons.count("Fullscreen") &&
        found.buttons.count(photosensitivity) && found.resolutionList) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(found.buttons["Fullscreen"]), TRUE);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(found.buttons[photosensitivity]), TRUE);
        gtk_combo_box_set_active(GTK_COMBO_BOX(found.resolutionList), 5);
        g_signal_emit_by_name(found.buttons["Start Game"], "clicked");
    } else if (found.scenario == "stop") {
        raise(SIGTERM);
    } else if ((found.scenario == "manual" || found.scenario == "no manual") &&
               found.buttons.count("User's Manual") && found.buttons.count("Quit")) {
        found.launcher = window;
        g_timeout_add(50, answerBox, &found);
        g_signal_emit_by_name(found.buttons["User's Manual"], "clicked");  // returns once the box is answered
        g_signal_emit_by_name(found.buttons["Quit"], "clicked");
    } else if (found.buttons.count("Quit")) {
        g_signal_emit_by_name(found.buttons["Quit"], "clicked");
    }
    return G_SOURCE_REMOVE;
}

// Runs in the child process only.
TEST(LauncherDialogChild, StartUpThroughTheDialog)
{
    const char* scenario = std::getenv(kScenarioVariable);
    const char* folder = std::getenv(kFolderVariable);
    if (!scenario || !folder) GTEST_SKIP() << "run by LauncherDialogTest in a child process";

    auto& globals = Vaskel::appGlobals();
    globals.englishText = 1;
    globals.systemSettingsFileName = "system.dat";
    Vaskel::setSavePathRoot((fs::path(folder) / "Save").string());
    Game::CZeltoExConfigSerializer* record = new Game::CZeltoExConfigSerializer();
    Game::CZeltoInitCallback hook(record);
    SFoundDialog found;
    found.scenario = scenario;
    const bool stopped = found.scenario == "stop";
    if (stopped) Platform::InstallStopSignals();
    g_timeout_add(50, driveDialog, &found);

    const int result = Vaskel::createApp(320, 240, "LauncherDialogTest", &hook);
    const bool started = std::string(scenario) == "start";
    EXPECT_EQ(result, started ? 0 : -1);
    if (Vaskel::CApp* app = Vaskel::CApp::instance) {
        if (started) {
            EXPECT_EQ(app->systemState->width, 1920) << "start-up goes on with the chosen settings";
        }
        app->shutdown();
        app->release();
    }
    EXPECT_EQ(Platform::IsGameStopped(), stopped);
    EXPECT_EQ(Platform::StoppedExitStatus(), stopped ? 128 + SIGTERM : 0);
    EXPECT_EQ(record->photosensitivityMode, started ? 1 : 0);
    record->release();

    EXPECT_EQ(found.title, "LauncherDialogTest Launcher");
    for (const char* label :
         {"Start Game", "Quit", "Windowed", "Fullscreen", "Photosensitivity Mode (Reduces Flashing Effects)",
          "User's Manual", "Open Save Folder"})
        EXPECT_EQ(found.buttons.count(label), 1u) << label;
    const std::vector<std::string> groups{"Display", "Screen Mode", "Resolution", "System Info", "Other"};
    EXPECT_EQ(found.groups, groups);
    const std::vector<std::string> resolutions{"640x360",  "800x450",  "1024x576",
                                               "1280x720", "1600x900", "1920x1080"};
    EXPECT_EQ(found.resolutions, resolutions);
    EXPECT_EQ(found.activeResolution, 3);
    EXPECT_TRUE(found.windowedActive);
    EXPECT_FALSE(found.photosensitivityActive);
    EXPECT_EQ(std::count(found.information.begin(), found.information.end(), '\n'), 7);
    if (found.scenario == "manual" || found.scenario == "no manual") {
        EXPECT_EQ(found.boxTitle, "LauncherDialogTest Launcher");
        const std::string manual = (fs::current_path() / "Manual.pdf").string();
        const std::string reason = found.scenario == "manual"
                                       ? "xdg-open, the desktop's viewer, cannot be started: No such file or "
                                         "directory"
                                       : "the file does not exist";
        EXPECT_EQ(found.boxText, "The user's manual cannot be opened:\n" + manual + "\n\n" + reason);
    }
}

#endif

}  // namespace
