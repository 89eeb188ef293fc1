// The sample game's start script: "雪あかりの駅" (Snowlight Station), a
// short visual novel, and a tour of what the engine does, one page at a
// time. This file sets up what every page shares (the save folder, the
// sound groups, the fonts), loads the pages and runs one frame of the game
// each time the engine resumes it.

// The save folder: the save slots of the story live there.
SQApp("save-folder").createDirectory(GetSavePathRoot());

// Sound groups: a voice line ducks the music ("bgm"), effects ("se") play
// over both.
{
    local app = SQApp("sound-groups");
    foreach (group in ["bgm", "voice", "se"]) app.defineSoundGroup(group);
}

// Fonts: the system fonts named in Setting.ini and packed in font.npk, and
// "title", the bitmap font baked at build time from font/title.txt. A font
// that fails to load is noted in fonts.txt of the save folder (the debug
// overlay shows it too).
::fontProblems <- [];
{
    local app = SQApp("fonts");
    local fonts = [
        {name = "message", system_font_name = "IPAゴシック", size = 30},
        {name = "ruby", system_font_name = "IPAゴシック", size = 13},
        {name = "message_v", system_font_name = "IPAゴシック", size = 30, vertical = 1},
        {name = "ruby_v", system_font_name = "IPAゴシック", size = 13, vertical = 1},
        {name = "latin", system_font_name = "DejaVu Sans", size = 24},
        {name = "small", system_font_name = "DejaVu Sans", size = 18},
    ];
    local lines = "";
    foreach (font in fonts) {
        local loaded = app.loadSystemFont(font);
        lines += font.name + ": " + (loaded ? "loaded" : "FAILED") + "\n";
        if (!loaded) ::fontProblems.append(font.name);
    }
    local title = app.loadFont("title", "");
    lines += "title: " + (title ? "loaded" : "FAILED") + "\n";
    if (!title) ::fontProblems.append("title");
    local note = SQFile("font-note");
    if (note.open(GetSavePathRoot() + "fonts.txt", 1, 0) == 0) note.writeString(lines, 0);
}

// The player's choices that outlive a page.
::settings <- {
    english = false,  // the story and its menus in their English translation
};

// The language outlives the game too: language.txt of the save folder
// holds "en" or "ja", so the game opens in the language it was left in.
// Without the file (or with anything else in it) it opens in Japanese.
function languagePath() { return GetSavePathRoot() + "language.txt"; }

function chooseLanguage(english) {
    ::settings.english = english;
    // A file that cannot be written only costs the choice at the next start.
    local file = SQFile("language-file");
    if (file.open(languagePath(), 1, 0) == 0) file.writeString(english ? "en\n" : "ja\n", 0);
}

{
    local file = SQFile("language-file");
    if (file.open(languagePath(), 0, 0) == 0) ::settings.english = file.readString(1) == "en";
}

Import("media/script/ui.nut");
Import("media/script/title.nut");
Import("media/script/story.nut");
Import("media/script/savemenu.nut");
Import("media/script/tour.nut");

goToPage("title", null);
while (true) {
    gameStep();
    Suspend();
}
