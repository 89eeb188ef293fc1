// The story's save and load menu, opened by a right click (another right
// click closes it). Three slots, each a file of the save folder, so they
// outlive the game: a tag, the file's version, the line shown and the
// answer given. The menu also switches the story's language and goes back
// to the title. From the title's Continue it opens for loading only.

::SAVE_SLOTS <- 3;
::SAVE_TAG <- "VASKEL-SAMPLE-SAVE";
::SAVE_VERSION <- 1;

function saveSlotPath(slot) { return GetSavePathRoot() + "slot" + slot + ".sav"; }

// At most maxBytes of a UTF-8 text, cut between characters.
function clipUtf8(text, maxBytes) {
    if (text.len() <= maxBytes) return text;
    local end = maxBytes;
    while (end > 0 && (text[end] & 0xC0) == 0x80) --end;
    return text.slice(0, end) + "…";
}

// The text of a line without markup: ruby readings, "#" and tags go.
function plainLineText(markup) {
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
            if (c != '#' && c != '\n') out += markup.slice(i, i + 1);
            ++i;
        }
    }
    return out;
}

// Reads a slot: {index, answer}, or null when it is empty or not a save of
// this story.
function readSaveSlot(slot) {
    local file = SQFile("save-slot");
    if (file.open(saveSlotPath(slot), 0, 0) != 0) return null;
    if (file.readString(0) != ::SAVE_TAG || file.readInteger() != ::SAVE_VERSION) return null;
    local index = file.readInteger();
    local answer = file.readInteger();
    if (index == null || answer == null || index < 0 || index >= ::storyLines.len() || answer < -1 || answer > 1)
        return null;
    local line = ::storyLines[index];
    if ("when" in line && line.when != answer) return null;
    return {index = index, answer = answer};
}

function writeSaveSlot(slot, index, answer) {
    local file = SQFile("save-slot");
    if (file.open(saveSlotPath(slot), 1, 0) != 0) return false;
    return file.writeString(::SAVE_TAG, 1) == 0 && file.writeInteger(::SAVE_VERSION) == 0 &&
           file.writeInteger(index) == 0 && file.writeInteger(answer) == 0;
}

::saveMenu <- {
    open = false,
    loadOnly = false,
    objects = {},
    buttons = [],
};

function saveSlotSummary(slot) {
    local save = readSaveSlot(slot);
    local english = ::settings.english;
    if (save == null) return slot + "   " + (english ? "(empty)" : "（空き）");
    local line = ::storyLines[save.index];
    local text = "choice" in line ? (english ? "The question" : "問いかけ") : plainLineText(english ? line.en : line.ja);
    return slot + "   " + clipUtf8(text, english ? 34 : 42);
}

function openSaveMenu(loadOnly) {
    local m = ::saveMenu;
    m.open = true;
    m.loadOnly = loadOnly;
    local o = {};
    local english = ::settings.english;
    local font = english ? "latin" : "message";
    o.shade <- makePanel("save-shade", 0, 0, 1280, 720, [0.0, 0.0, 0.05], 0.55);
    o.panel <- makePanel("save-panel", 240, 110, 800, 480, [0.08, 0.1, 0.22], 0.95);
    o.heading <- makeText("save-heading", font, english ? "Save and load" : "セーブ・ロード", 280, 130, 700, 40);
    foreach (item in [o.shade, o.panel, o.heading]) item.setPriority(30);
    m.buttons = [];
    for (local slot = 1; slot <= ::SAVE_SLOTS; ++slot) {
        local y = 190 + (slot - 1) * 84;
        local summary = makeText("save-summary-" + slot, font, saveSlotSummary(slot), 280, y + 12, 520, 40);
        summary.setPriority(31);
        o["summary-" + slot] <- summary;
        if (!loadOnly) m.buttons.append(saveMenuButton("save-" + slot, english ? "Save" : "セーブ", 810, y, 90, ["save", slot]));
        m.buttons.append(saveMenuButton("load-" + slot, english ? "Load" : "ロード", 910, y, 90, ["load", slot]));
    }
    m.buttons.append(saveMenuButton("language", english ? "日本語" : "English", 280, 520, 160, ["language", 0]));
    m.buttons.append(saveMenuButton("title", english ? "Title" : "タイトル", 700, 520, 140, ["title", 0]));
    m.buttons.append(saveMenuButton("close", english ? "Close" : "閉じる", 860, 520, 140, ["close", 0]));
    o.buttons <- m.buttons;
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
    ::saveMenu.objects = {};
}

// Once a frame while the story runs: true when the menu was open, so the
// story takes no input this frame.
function saveMenuStep() {
    local m = ::saveMenu;
    if (!m.open) return false;
    if (::input.rightClick) {
        if (m.loadOnly) goToPage("title", null);
        closeSaveMenu();
        return true;
    }
    foreach (button in m.buttons) {
        if (!button.step()) continue;
        local story = ::pages.story;
        local what = button.tag[0], slot = button.tag[1];
        if (what == "save") {
            writeSaveSlot(slot, story.index, story.answer);
            m.objects["summary-" + slot].create(saveSlotSummary(slot));
            m.objects["summary-" + slot].pushAll();
        } else if (what == "load") {
            local save = readSaveSlot(slot);
            if (save != null) {
                closeSaveMenu();
                storyRestore(save);
            }
        } else if (what == "language") {
            ::settings.english = !::settings.english;
            closeSaveMenu();
            story.setLanguage();
            openSaveMenu(m.loadOnly);
        } else if (what == "title") {
            goToPage("title", null);
        } else if (what == "close") {
            if (m.loadOnly) goToPage("title", null);
            closeSaveMenu();
        }
        break;
    }
    return true;
}

// The story as it was saved: its scene at once, then the line typed anew.
function storyRestore(save) {
    local story = ::pages.story;
    story.choices = [];
    story.objects.choices <- [];
    story.answer = save.answer;
    story.showBackground(storySceneAt(save.index, save.answer).bg, false);
    story.showLine(save.index);
}
