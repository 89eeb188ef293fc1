// The story's save and load menu, opened by a right click, Escape or the
// pad's Start or B (another of them closes it); the arrow keys (or the
// pad) move a highlight over its buttons and Enter (or the pad's A) takes
// it. Three slots, each a file of the save folder, so they
// outlive the game: a tag, the file's version, the line shown, the answer
// given and the language (1 English, 0 Japanese; saves of version 1 have
// none and load in the language chosen). The menu also switches the
// story's language and goes back to the title. From the title's Continue
// it opens for loading only. A save that fails is told, and the slot keeps
// showing what it still holds.

::SAVE_SLOTS <- 3;
::SAVE_TAG <- "VASKEL-SAMPLE-SAVE";
::SAVE_VERSION <- 2;

function saveSlotPath(slot) { return GetSavePathRoot() + "slot" + slot + ".sav"; }

// The text of a line without markup: ruby readings, "#" and tags go, and a
// line break becomes `lineBreak` (a space between English sentences,
// nothing between Japanese ones).
function plainLineText(markup, lineBreak) {
    local out = "";
    local i = 0;
    while (i < markup.len()) {
        local c = markup[i];
        if (c == '#' && i + 1 < markup.len() && markup[i + 1] == '{') {
            local close = markup.find("}", i);
            i = close == null ? markup.len() : close + 1;
        } else if (c == '<') {
            local close = markup.find(">", i);
            i = close == null ? markup.len() : close + 1;
        } else {
            if (c == '\n') out += lineBreak;
            else if (c != '#') out += markup.slice(i, i + 1);
            ++i;
        }
    }
    return out;
}

// Reads a slot: {index, answer, english (null: not saved)}, or null when it
// is empty or not a save of this story.
function readSaveSlot(slot) {
    local file = SQFile("save-slot");
    if (file.open(saveSlotPath(slot), 0, 0) != 0) return null;
    if (file.readString(0) != ::SAVE_TAG) return null;
    local version = file.readInteger();
    if (version != 1 && version != ::SAVE_VERSION) return null;
    local index = file.readInteger();
    local answer = file.readInteger();
    local english = version >= 2 ? file.readInteger() : -1;
    if (index == null || answer == null || english == null || index < 0 || index >= ::storyLines.len() ||
        answer < -1 || answer > 1 || english < -1 || english > 1)
        return null;
    local line = ::storyLines[index];
    if ("when" in line && line.when != answer) return null;
    return {index = index, answer = answer, english = english < 0 ? null : english == 1};
}

// True when the slot now holds the save: the engine answers -1 to the
// open, or to the write, that the disk refuses.
function writeSaveSlot(slot, index, answer, english) {
    local file = SQFile("save-slot");
    if (file.open(saveSlotPath(slot), 1, 0) != 0) return false;
    return file.writeString(::SAVE_TAG, 1) == 0 && file.writeInteger(::SAVE_VERSION) == 0 &&
           file.writeInteger(index) == 0 && file.writeInteger(answer) == 0 &&
           file.writeInteger(english ? 1 : 0) == 0;
}

::saveMenu <- {
    open = false,
    loadOnly = false,
    objects = {},
    buttons = [],
    focus = null,  // the keyboard's and the pad's highlight over the buttons
};

// A slot's summary: its number and the line it holds.
function saveSlotSummary(slot) {
    local save = readSaveSlot(slot);
    local english = ::settings.english;
    if (save == null) return slot + "   " + (english ? "(empty)" : "（空き）");
    local line = ::storyLines[save.index];
    local text = "choice" in line ? (english ? "The question" : "問いかけ")
                                  : plainLineText(english ? line.en : line.ja, english ? " " : "");
    return slot + "   " + text;
}

// The summaries start at SUMMARY_X and end at least 20 pixels short of
// the slots' buttons at 750.
::SUMMARY_X <- 240;
::SUMMARY_WIDTH <- 490;

// Shows a summary in its text, cut short with "…" where it would reach
// further than SUMMARY_WIDTH.
function showSummary(text, summary) {
    text.create(summary);
    text.pushAll();
    local end = summary.len();
    while (end > 0 && textWidth(text) > ::SUMMARY_WIDTH) {
        do { --end; } while (end > 0 && (summary[end] & 0xC0) == 0x80);  // back to a character's first byte
        text.create(rstrip(summary.slice(0, end)) + "…");
        text.pushAll();
    }
}

// Opens the menu; `focusAt` puts its keyboard highlight where it was in the
// menu this one replaces (null: no highlight).
function openSaveMenu(loadOnly, focusAt) {
    local m = ::saveMenu;
    m.open = true;
    m.loadOnly = loadOnly;
    local o = {};
    local english = ::settings.english;
    local font = english ? "latin" : "message";
    o.shade <- makePanel("save-shade", 0, 0, 1280, 720, [0.0, 0.0, 0.05], 0.55);
    o.panel <- makePanel("save-panel", 200, 110, 880, 480, [0.08, 0.1, 0.22], 0.95);
    o.heading <- makeText("save-heading", font, english ? "Save and load" : "セーブ・ロード", 240, 130, 700, 40);
    // Says when a save failed; empty until then.
    o.status <- makeText("save-status", font, "", 240, 442, 800, 40);
    o.status.setFontColor(-1, 1.0, 0.55, 0.5, 0, 0);
    foreach (item in [o.shade, o.panel, o.heading, o.status]) item.setPriority(30);
    m.buttons = [];
    local rows = [];
    for (local slot = 1; slot <= ::SAVE_SLOTS; ++slot) {
        local y = 190 + (slot - 1) * 84;
        // A field wider than the summary may be, so that it is measured on one line.
        local summary = makeText("save-summary-" + slot, font, "", ::SUMMARY_X, y + 12, 800, 40);
        showSummary(summary, saveSlotSummary(slot));
        summary.setPriority(31);
        o["summary-" + slot] <- summary;
        local row = [];
        if (!loadOnly) row.append(saveMenuButton("save-" + slot, english ? "Save" : "セーブ", 750, y, 140, ["save", slot]));
        row.append(saveMenuButton("load-" + slot, english ? "Load" : "ロード", 900, y, 140, ["load", slot]));
        rows.append(row);
    }
    rows.append([saveMenuButton("language", english ? "日本語" : "English", 240, 520, 160, ["language", 0]),
                 saveMenuButton("title", english ? "Title" : "タイトル", 710, 520, 160, ["title", 0]),
                 saveMenuButton("close", english ? "Close" : "閉じる", 880, 520, 160, ["close", 0])]);
    foreach (row in rows) m.buttons.extend(row);
    o.buttons <- m.buttons;
    m.focus = ButtonFocus(rows);
    if (focusAt != null) m.focus.place(focusAt);
    m.objects = o;
}

function saveMenuButton(name, label, x, y, width, tag) {
    local font = ::settings.english || label == "English" ? "latin" : "message";
    local button = Button("save-menu-" + name, font, label, x, y, width, 48, 32);
    button.tag = tag;
    return button;
}

function closeSaveMenu() {
    ::saveMenu.open = false;
    ::saveMenu.buttons = [];
    ::saveMenu.focus = null;
    ::saveMenu.objects = {};
}

// Once a frame while the story runs: true when the menu was open, so the
// story takes no input this frame.
function saveMenuStep() {
    local m = ::saveMenu;
    if (!m.open) return false;
    if (::input.rightClick || ::input.back) {
        if (m.loadOnly) goToPage("title", null);
        closeSaveMenu();
        return true;
    }
    local taken = m.focus.step();
    foreach (button in m.buttons)
        if (button.step() && taken == null) taken = button;
    if (taken != null) {
        local button = taken;
        local story = ::pages.story;
        local what = button.tag[0], slot = button.tag[1];
        if (what == "save") {
            local saved = writeSaveSlot(slot, story.index, story.answer, ::settings.english);
            // The summary is read back from the slot: after a failed save it
            // still shows the line the slot holds.
            showSummary(m.objects["summary-" + slot], saveSlotSummary(slot));
            local english = ::settings.english;
            m.objects.status.create(saved ? "" : english ? "Could not save to slot " + slot + "." :
                                                           "スロット" + slot + "にセーブできませんでした。");
            m.objects.status.pushAll();
        } else if (what == "load") {
            local save = readSaveSlot(slot);
            if (save != null) {
                closeSaveMenu();
                storyRestore(save);
            }
        } else if (what == "language") {
            local focusAt = m.focus.at;
            chooseLanguage(!::settings.english);
            closeSaveMenu();
            story.setLanguage();
            openSaveMenu(m.loadOnly, focusAt);
        } else if (what == "title") {
            goToPage("title", null);
        } else if (what == "close") {
            if (m.loadOnly) goToPage("title", null);
            closeSaveMenu();
        }
    }
    return true;
}

// The story as it was saved, in the language it was saved in: its scene at
// once, then the line typed anew.
function storyRestore(save) {
    local story = ::pages.story;
    story.choices = [];
    story.choiceFocus = null;
    story.objects.choices <- [];
    story.index = -1;
    if (save.english != null && save.english != ::settings.english) {
        chooseLanguage(save.english);
        story.setLanguage();
    }
    story.answer = save.answer;
    story.showBackground(storySceneAt(save.index, save.answer).bg, false);
    story.showLine(save.index);
}
