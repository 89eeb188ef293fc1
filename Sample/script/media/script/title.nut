// The title: the winter-night background comes in through a rule image,
// the game's name in the baked title font fades in over it, then the menu:
// Start, Continue (when a save exists), Tour and Quit, taken by a click or,
// as the question's answers are, from the keyboard or the pad (a
// ButtonFocus over the column). The title tune starts here and plays on
// into the story.

// The music every page shares: the tune loops in the "bgm" group, where a
// voice line ducks it to 0.3 of its volume.
::music <- SQSound("tune");
if (::music.create("media/sound/tune.ogg") == 0) {
    ::music.addSoundGroup("bgm", 1, 0.3);
    ::music.setVolumeControlFadeTime(600, 0, 250, 0);
    ::music.setLoop(0, 0, 0);
}

function startMusic() {
    if (::music.isPlaying()) return;
    // Not 0: a sound whose volume is exactly 0 when it updates stops.
    ::music.setVolume(0.002, 0, 0);
    ::music.play();
    ::music.setVolume(0.7, 2000, 0);
}

// True when the story has a save in any slot.
function anySaveExists() {
    local file = SQFile("save-probe");
    for (local slot = 1; slot <= ::SAVE_SLOTS; ++slot)
        if (file.open(saveSlotPath(slot), 0, 0) == 0) return true;
    return false;
}

::pages.title <- {
    objects = {},
    frame = 0,
    buttons = [],
    focus = null,  // the keyboard's and the pad's highlight over the buttons

    function enter(argument) {
        frame = 0;
        local o = objects;
        o.background <- SQSprite("title-background");
        o.background.create("media/cg/title_bg.png", -1, 0, 0, 0);
        o.background.transition(0.0, 1.0, 0.15, "media/cg/title_rule.png", 1500, 0);

        // The name, centred, and its English line below.
        o.name <- makeText("title-name", "title", "雪あかりの駅", 0, 150, 1280, 100);
        o.name.move((1280.0 - textWidth(o.name)) / 2, 150.0, 0, 0);
        o.english <- makeText("title-english", "latin", "Snowlight Station", 0, 252, 1280, 40);
        o.english.move((1280.0 - textWidth(o.english)) / 2, 252.0, 0, 0);
        foreach (text in [o.name, o.english]) {
            text.setShadow(15, 3, 0.8, 1.0);
            text.setShadowColor(-1, 0.05, 0.06, 0.2, 0, 0);
            text.fade(0.0, 0, 0);
        }

        local entries = [["start", "Start"], ["tour", "Tour"], ["quit", "Quit"]];
        if (anySaveExists()) entries.insert(1, ["continue", "Continue"]);
        buttons = [];
        local column = [];
        foreach (i, entry in entries) {
            local button = Button("title-" + entry[0], "latin", entry[1], 540, 360 + i * 64, 200, 48, 10);
            button.show(0.0, 0);
            button.tag = entry[0];
            buttons.append(button);
            column.append([button]);
        }
        focus = ButtonFocus(column);
        o.buttons <- buttons;
        startMusic();
    }

    function step() {
        frame += 1;
        local o = objects;
        // Once the background is in, the rule is switched off: it costs
        // every pixel.
        if (frame == 100) o.background.transition(1.0, 1.0, 0.0, "", 0, 0);
        if (frame == 40) {
            o.name.fade(1.0, 1200, 0);
            o.english.fade(1.0, 1600, 0);
        }
        if (frame == 80) foreach (button in buttons) button.show(1.0, 600);
        // The menu answers once it starts to show.
        if (frame < 80) return;
        local taken = focus.step();
        foreach (button in buttons)
            if (button.step() && taken == null) taken = button;
        if (taken == null) return;
        if (taken.tag == "start") goToPage("story", null);
        else if (taken.tag == "continue") goToPage("story", "load");
        else if (taken.tag == "tour") goToPage("tour", 0);
        else if (taken.tag == "quit") ::input.app.exit();
    }

    function leave() {
        buttons = [];
        focus = null;
    }

    function debugLines() {
        local lines = [];
        foreach (name in ::fontProblems) lines.append("font " + name + " failed to load");
        return lines;
    }
};
