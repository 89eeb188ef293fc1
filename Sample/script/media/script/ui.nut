// What every page shares: the player's input for this frame, texts and
// buttons, the page switch and the debug overlay.

// Keys (scan codes).
::KEY_ESCAPE <- 0x01;
::KEY_F2 <- 0x3C;
::KEY_LEFT <- 0xCB;
::KEY_RIGHT <- 0xCD;

// The input of this frame, read once so that every page sees the same click.
::input <- {
    app = SQApp("input"),
    x = 0.0,
    y = 0.0,
    click = false,       // left button went down this frame
    rightClick = false,  // right button went down this frame
    used = false,        // a button took this frame's click
};

function readInput() {
    local i = ::input;
    i.app.getCursorPosition();
    i.x = ::SQMATH_RET_1;
    i.y = ::SQMATH_RET_2;
    i.click = i.app.getMouseButtonStateL() == 1;
    i.rightClick = i.app.getMouseButtonStateR() == 1;
    i.used = false;
}

function keyReleased(key) { return ::input.app.isKeyUp(key) != 0; }

// A text at (x, y) in a pool font; English layout word-wraps in its field.
function makeText(name, font, markup, x, y, width, height) {
    local text = SQText(name);
    // A text joins the page's frame tree through initialize (0 plain, 1 English).
    text.initialize(font == "latin" || font == "small" ? 1 : 0);
    text.setFont(font);
    text.setRubyFont(font == "message" ? "ruby" : font);
    if (font == "message") text.setRubyOffset(-10);  // the readings just above their kanji
    text.setField(width, height, 0);
    text.move(x.tofloat(), y.tofloat(), 0, 0);
    text.create(markup);
    text.pushAll();  // shown whole at once; the story's window types instead
    return text;
}

// The laid-out width of a text.
function textWidth(text) {
    text.getSize();
    return ::SQMATH_RET_1;
}

// A flat panel of a colour at (x, y), its opacity alpha.
function makePanel(name, x, y, width, height, colour, alpha) {
    local panel = SQSprite(name);
    panel.createColor(width, height, colour[0], colour[1], colour[2]);
    panel.move(x.tofloat(), y.tofloat(), 0, 0);
    panel.fade(alpha, 0, 0);
    return panel;
}

// A button: a panel, a lighter panel that fades in while the mouse is
// over it, and its label centred. pressed() is true in the frame it is
// clicked.
class Button {
    constructor(name, font, label, x, y, width, height, priority) {
        this.x = x; this.y = y; this.width = width; this.height = height;
        base = makePanel(name + "-base", x, y, width, height, [0.10, 0.12, 0.26], 0.82);
        light = makePanel(name + "-light", x, y, width, height, [0.36, 0.42, 0.72], 0.0);
        text = makeText(name + "-label", font, label, x, y, width + 200, height);
        base.setPriority(priority);
        light.setPriority(priority + 1);
        text.setPriority(priority + 2);
        setLabel(label);
    }

    function setLabel(label) {
        text.create(label);
        text.pushAll();
        text.getSize();
        text.move(x + (width - ::SQMATH_RET_1) / 2, y + (height - ::SQMATH_RET_2) / 2, 0, 0);
    }

    // Shows or hides the whole button.
    function show(alpha, durationMs) {
        base.fade(alpha * 0.82, durationMs, 0);
        text.fade(alpha, durationMs, 0);
        if (alpha == 0.0) light.fade(0.0, durationMs, 0);
    }

    function contains(px, py) { return px >= x && px < x + width && py >= y && py < y + height; }

    function step() {
        local now = contains(::input.x, ::input.y);
        if (now != over) light.fade(now ? 0.55 : 0.0, 150, 0);
        over = now;
        if (now && ::input.click && !::input.used) {
            ::input.used = true;
            return true;
        }
        return false;
    }

    x = 0; y = 0; width = 0; height = 0;
    base = null; light = null; text = null;
    over = false;
    tag = null;  // what the page does when it is pressed
}

// Pages ------------------------------------------------------------------
// A page is a table with enter(argument), step() and leave(). Its objects
// live in page.objects and go when the page is left: a script object's
// engine object is released with it.
::pages <- {};
::game <- {
    page = null,
    name = "",
    next = null,  // [name, argument] of a switch asked for this frame
    frame = 0,
};

function goToPage(name, argument) { ::game.next = [name, argument]; }

::PAGE_FADE_MS <- 400;  // how long the old page takes to fade away

// The old page's last picture fades away over the new one.
function switchPage() {
    local next = ::game.next;
    ::game.next = null;
    if (::game.page != null) ::input.app.fadeoutScreen(::PAGE_FADE_MS);
    if (::game.page != null) {
        ::game.page.leave();
        ::game.page.objects = {};
    }
    ::game.name = next[0];
    ::game.page = ::pages[next[0]];
    ::game.page.objects = {};
    ::game.page.enter(next[1]);
}

// Debug overlay --------------------------------------------------------
// F2 shows or hides a few lines about the running game; a page adds its
// own through debugLines(), and a page whose top holds something it needs
// moves them down to its debugTop.
::debugOverlay <- {
    shown = false,
    des = SQDes("debug-overlay"),
};

function drawDebugOverlay() {
    if (keyReleased(::KEY_F2)) ::debugOverlay.shown = !::debugOverlay.shown;
    if (!::debugOverlay.shown) return;
    local lines = [format("page %s  frame %d  cursor %.0f, %.0f", ::game.name, ::game.frame, ::input.x, ::input.y)];
    if ("debugLines" in ::game.page)
        foreach (line in ::game.page.debugLines()) lines.append(line);
    local top = "debugTop" in ::game.page ? ::game.page.debugTop : 8;
    foreach (i, line in lines) ::debugOverlay.des.drawDebugString(12, top + i * 18, 1.0, 0.95, 0.6, line);
}

// Runs one frame of the game.
function gameStep() {
    ::game.frame += 1;
    readInput();
    if (::game.next != null) switchPage();
    ::game.page.step();
    drawDebugOverlay();
}
