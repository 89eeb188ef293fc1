// The tour: one page per thing the engine does, each with a caption that
// says what is shown and which script class does it, and buttons to the
// previous and next page and back to the title (Escape too; the arrow keys
// turn the pages). The pages themselves are in tour_*.nut: each is a table
// with its caption, enter(objects) that builds the page into the tour's
// objects, and, when it moves, step(objects).

::tourPages <- [];
foreach (name in ["text", "sprites", "effects", "shatter", "particles", "sound", "movie", "figure", "state"])
    Import("media/script/tour_" + name + ".nut");

::pages.tour <- {
    objects = {},
    number = 0,
    buttons = [],
    debugTop = 66,  // the debug text goes below the caption bar

    function enter(argument) {
        number = argument;
        local o = objects;
        local page = ::tourPages[number];
        o.background <- SQSprite("tour-background");
        o.background.create("media/cg/title_bg.png", -1, 0, 0, 0);
        o.background.setPriority(-100);
        o.background.setColor(-1, 0.45, 0.45, 0.55, 0, 0);  // dimmed behind the page
        o.bar <- makePanel("tour-bar", 0, 0, 1280, 56, [0.04, 0.05, 0.14], 0.9);
        o.caption <- makeText("tour-caption", "small", page.caption, 24, 16, 1100, 30);
        o.count <- makeText("tour-count", "small", (number + 1) + " / " + ::tourPages.len(), 1180, 16, 90, 30);
        o.footer <- makePanel("tour-footer", 0, 660, 1280, 60, [0.04, 0.05, 0.14], 0.9);
        foreach (item in [o.bar, o.caption, o.count, o.footer]) item.setPriority(40);
        buttons = [];
        if (number > 0) buttons.append(tourButton("previous", "‹ Previous", 24));
        buttons.append(tourButton("title", "Title", 560));
        if (number + 1 < ::tourPages.len()) buttons.append(tourButton("next", "Next ›", 1076));
        o.buttons <- buttons;
        page.enter(o);
    }

    function step() {
        local page = ::tourPages[number];
        if ("step" in page) page.step(objects);
        if (keyReleased(::KEY_ESCAPE)) goToPage("title", null);
        if (keyReleased(::KEY_LEFT) && number > 0) goToPage("tour", number - 1);
        if (keyReleased(::KEY_RIGHT) && number + 1 < ::tourPages.len()) goToPage("tour", number + 1);
        foreach (button in buttons) {
            if (!button.step()) continue;
            if (button.tag == "previous") goToPage("tour", number - 1);
            else if (button.tag == "next") goToPage("tour", number + 1);
            else goToPage("title", null);
        }
    }

    function leave() {
        local page = ::tourPages[number];
        if ("leave" in page) page.leave(objects);
        buttons = [];
    }

    function debugLines() {
        local page = ::tourPages[number];
        return "debugLines" in page ? page.debugLines(objects) : [];
    }
};

function tourButton(name, label, x) {
    local button = Button("tour-" + name, "small", label, x, 668, 180, 44, 41);
    button.tag = name;
    return button;
}
