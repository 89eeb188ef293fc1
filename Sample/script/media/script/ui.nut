// What every page shares: the player's input for this frame, texts and
// buttons, the page switch and the debug overlay.

// Keys (scan codes).
::KEY_ESCAPE <- 0x01;
::KEY_F2 <- 0x3C;
::KEY_LEFT <- 0xCB;
::KEY_RIGHT <- 0xCD;
::KEY_UP <- 0xC8;
::KEY_DOWN <- 0xD0;
::ACCEPT_KEYS <- [0x1C, 0x9C, 0x39];  // Enter, keypad Enter, Space

// The first pad's buttons (masks).
::PAD_UP <- 0x1;
::PAD_DOWN <- 0x2;
::PAD_LEFT <- 0x4;
::PAD_RIGHT <- 0x8;
::PAD_START <- 0x10;
::PAD_A <- 0x1000;
::PAD_B <- 0x2000;

// How far the pad's left stick leans before it counts as a step.
::STICK_STEP <- 0.5;

// The input of this frame, read once so that every page sees the same click.
::input <- {
    app = SQApp("input"),
    x = 0.0,
    y = 0.0,
    mouseMoved = false,  // the pointer is elsewhere than last frame
    click = false,       // left button went down this frame
    rightClick = false,  // right button went down this frame
    used = false,        // a button took this frame's click
    accept = false,      // Enter, Space or the pad's A went down this frame
    back = false,        // Escape, or the pad's Start or B, went down this frame
    stepX = 0,           // a step left (-1) or right (1) asked for this frame
    stepY = 0,           // a step up (-1) or down (1) asked for this frame
    stick = [0, 0],      // the way the left stick leant last frame, each axis -1, 0 or 1
};

function keyPressed(key) { return ::input.app.getKeyState(key) == 1; }  // 1: pressed this frame
function padPressed(mask) { return ::input.app.getGamepadButtonState(0, mask) == 1; }

// -1, 0 or 1: the way a stick's axis leans.
function lean(value) { return value > ::STICK_STEP ? 1 : value < -::STICK_STEP ? -1 : 0; }

// A step along one axis: the arrow key or the pad's cross pressed this
// frame, or the stick leaning that way since this frame.
function stepAlong(lessKey, lessPad, moreKey, morePad, leanNow, leanBefore) {
    if (keyPressed(lessKey) || padPressed(lessPad)) return -1;
    if (keyPressed(moreKey) || padPressed(morePad)) return 1;
    return leanNow != leanBefore ? leanNow : 0;
}

function readInput() {
    local i = ::input;
    local app = i.app;
    app.getCursorPosition();
    i.mouseMoved = ::SQMATH_RET_1 != i.x || ::SQMATH_RET_2 != i.y;
    i.x = ::SQMATH_RET_1;
    i.y = ::SQMATH_RET_2;
    i.click = app.getMouseButtonStateL() == 1;
    i.rightClick = app.getMouseButtonStateR() == 1;
    i.used = false;
    i.accept = padPressed(::PAD_A);
    foreach (key in ::ACCEPT_KEYS) i.accept = i.accept || keyPressed(key);
    i.back = keyPressed(::KEY_ESCAPE) || padPressed(::PAD_START) || padPressed(::PAD_B);
    app.getGamepadThumbValue(0, 0);
    local stick = [lean(::SQMATH_RET_1), -lean(::SQMATH_RET_2)];  // the stick's y is up, the screen's down
    i.stepX = stepAlong(::KEY_LEFT, ::PAD_LEFT, ::KEY_RIGHT, ::PAD_RIGHT, stick[0], i.stick[0]);
    i.stepY = stepAlong(::KEY_UP, ::PAD_UP, ::KEY_DOWN, ::PAD_DOWN, stick[1], i.stick[1]);
    i.stick = stick;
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
// over it (or while a ButtonFocus highlights it), and its label centred.
// step() is true in the frame it is clicked.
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
        local over = contains(::input.x, ::input.y);
        local now = highlighted == null ? over : highlighted;
        if (now != lit) light.fade(now ? 0.55 : 0.0, 150, 0);
        lit = now;
        if (over && ::input.click && !::input.used) {
            ::input.used = true;
            return true;
        }
        return false;
    }

    x = 0; y = 0; width = 0; height = 0;
    base = null; light = null; text = null;
    lit = false;
    highlighted = null;  // null: lit while the mouse is over it; else lit or not by a ButtonFocus
    tag = null;          // what the page does when it is pressed
}

// The keyboard and the pad on a group of buttons laid out in rows: the
// arrow keys, the pad's cross or its left stick move a highlight over
// them, and Enter, Space or the pad's A takes the highlighted one. The
// first of those presses only shows the highlight, on the button under
// the mouse or else the first one (Up: the last one), so a press meant for
// the story never takes a button unseen. Moving the mouse puts the
// highlight away: the buttons light under the mouse again.
class ButtonFocus {
    constructor(rows) { this.rows = rows; }

    // Once a frame, before the buttons' own step(): the button the
    // keyboard or the pad takes this frame, else null.
    function step() {
        local i = ::input;
        if (i.mouseMoved && at != null) place(null);
        if (i.stepX == 0 && i.stepY == 0 && !i.accept) return null;
        if (at == null) {
            local first = i.stepY < 0 ? [rows.len() - 1, rows.top().len() - 1] : [0, 0];
            local hovered = underMouse();
            place(hovered != null ? hovered : first);
            return null;
        }
        if (i.accept) return rows[at[0]][at[1]];
        // Up and down keep the column where the next row has it; every
        // step wraps round at the ends.
        local row = (at[0] + i.stepY + rows.len()) % rows.len();
        local width = rows[row].len();
        local column = i.stepY != 0 ? (at[1] < width ? at[1] : width - 1) : (at[1] + i.stepX + width) % width;
        place([row, column]);
        return null;
    }

    // Puts the highlight at [row, column], or away (null).
    function place(where) {
        at = where;
        foreach (r, row in rows)
            foreach (c, button in row) button.highlighted = at == null ? null : r == at[0] && c == at[1];
    }

    function underMouse() {
        foreach (r, row in rows)
            foreach (c, button in row)
                if (button.contains(::input.x, ::input.y)) return [r, c];
        return null;
    }

    rows = null;
    at = null;  // [row, column] of the highlight, null while there is none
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
