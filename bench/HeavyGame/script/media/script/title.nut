// The title screen: the background, the character, a flat-colour menu
// panel down the left edge with the Start button, which glows while the
// mouse is over it, and at the panel's top an inset that shows the screen's
// bottom-right corner live, copied at its place in the draw order through a
// screen surface. The pictures are 1280 x 720 layers of cg.npk
// (scripts/make-sample-cg), drawn where they lie.
//
// Once the opening movie is done, the title comes in: the background
// through a rule image, the character fading in as it slides from the
// right, the logo swinging along a Bezier path. The background and the
// character are drawn into the title's own render target: clicking Start
// freezes that picture and shatters it into pieces that burst apart and
// fall; then the title comes in again.
::titleSprites <- {};
{
    local target = SQSpriteRenderTarget("title-target");
    target.create(1280, 720, 0);
    target.setPriority(-100);
    ::titleSprites["title-target"] <- target;

    local layers = [
        ["title-background", "media/cg/title_bg.png", -100],
        ["title-character", "media/cg/title_chara.png", -90],
    ];
    foreach (layer in layers) {
        local sprite = SQSprite(layer[0]);
        sprite.create(layer[1], -1, 0, 0, 0);
        sprite.setPriority(layer[2]);
        sprite.setSurface("title-target");
        ::titleSprites[layer[0]] <- sprite;
    }

    local panel = SQSprite("title-panel");
    panel.createColor(360, 720, 0.12, 0.1, 0.2);
    panel.setPriority(-80);
    ::titleSprites["title-panel"] <- panel;

    // Only the button's own pixels count for the mouse.
    local button = SQSprite("title-button");
    button.create("media/cg/title_button.png", -1, 0, 0, 0);
    button.setPriority(-70);
    button.setClickable(1, 1);
    ::titleSprites["title-button"] <- button;

    // The inset: the bottom-right 320 x 180 of the screen as drawn so far.
    local inset = SQSprite("title-inset");
    inset.createScreen(960, 540, 320, 180);
    inset.setPriority(-60);
    ::titleSprites["title-inset"] <- inset;
}

// The logo swings between two ends along a curve, easing in and out.
::titleLogo <- SQSprite("title-logo");
::titleLogo.create("media/cg/title_logo.png", -1, 0, 0, 0);
::titleLogo.setPriority(-65);
::titleLogo.move(420.0, 300.0, 0, 0);
::titleLogo.fade(0.0, 0, 0);

::titleState <- {
    app = SQApp("title-input"),
    frame = 0,        // frames since the title came in; -1 until then
    enteredAt = 0,    // frame of the last entrance
    shatterAt = -1,   // frame of the last shatter, -1 when whole
    swingForward = true,
    buttonOver = false,
};
::titleState.frame = -1;

function titleSwingLogo(forward) {
    local path = [[420.0, 300.0], [470.0, 120.0], [660.0, 120.0], [700.0, 300.0]];
    local logo = ::titleLogo;
    logo.resetBezier();
    for (local i = 0; i < path.len(); i++) {
        local p = path[forward ? i : path.len() - 1 - i];
        logo.setBezier(p[0], p[1], 0.0);
    }
    logo.beginBezier(2400, 19);  // in and out, cubic
}

function titleEnter() {
    local background = ::titleSprites["title-background"];
    background.fade(1.0, 0, 0);
    background.transition(0.0, 1.0, 0.15, "media/cg/title_rule.png", 1500, 0);
    local character = ::titleSprites["title-character"];
    character.fade(0.0, 0, 0);
    character.move(320.0, 0.0, 0, 0);
    character.fade(1.0, 1200, 0);
    character.move(0.0, 0.0, 1200, 4);  // eases out
    ::titleLogo.fade(1.0, 600, 0);
    ::titleState.enteredAt = ::titleState.frame;
    ::titleState.swingForward = true;
    titleSwingLogo(true);
}

// The title's picture stops where it is and breaks into jittered pieces
// that burst outward, the middle first, then fall.
function titleShatter() {
    local picture = ::titleSprites["title-target"];
    picture.stop();
    picture.splitFace(12, 20, 0.4, 5 + ::titleState.frame, 0);
    picture.pushSplitAction({
        time = 600, seed = 3, regist = 1.0, ang_regist = 0.6,
        vel = {dist_min = 80.0, dist_max = 700.0, dist_rand_max = 120.0, mask = {x = 1.0, y = 1.0, z = 0.0}},
        ang_vel = {rand_min = {x = -90.0, y = -90.0, z = -200.0}, rand_max = {x = 90.0, y = 90.0, z = 200.0}},
        delay = {dist_min = 0.3, dist_max = 0.0}
    });
    picture.pushSplitAction({
        time = 1400, seed = 4, regist = 0.3, ang_regist = 0.3,
        acc = {rand_min = {y = 1400.0}, rand_max = {y = 1400.0}}
    });
    picture.beginSplitAction(0.0, 1.0, 2000, 0, 0);
    picture.fade(0.0, 2000, 0);
}

// Once a frame: the entrance once the opening movie stops, the logo's
// swing, the glow on Start, and the shatter on a click of Start.
function titleStep() {
    local state = ::titleState;
    if (state.frame < 0) {
        if ("opening" in getroottable() && ::opening.movie != null && ::opening.movie.isPlaying()) return;
        state.frame = 0;
        titleEnter();
    }
    state.frame += 1;
    local background = ::titleSprites["title-background"];
    // The rule stays off once the background is in: it costs every pixel.
    if (state.frame - state.enteredAt == 100) background.transition(1.0, 1.0, 0.0, "", 0, 0);
    if (state.frame % 150 == 0) {
        state.swingForward = !state.swingForward;
        titleSwingLogo(state.swingForward);
    }

    local button = ::titleSprites["title-button"];
    local over = button.isOver() != 0;
    if (over != state.buttonOver) {
        button.setColorGlow(over ? 0.6 : 0.0, 200, 0);
        state.buttonOver = over;
    }
    if (state.shatterAt < 0 && over && state.app.getMouseButtonStateL() == 1) {
        titleShatter();
        state.shatterAt = state.frame;
    } else if (state.shatterAt >= 0 && state.frame - state.shatterAt == 150) {
        // Whole and live again, and in once more.
        local picture = ::titleSprites["title-target"];
        picture.clearSplitAction();
        picture.splitFace(1, 1, 0.0, 0, 0);
        picture.fade(1.0, 0, 0);
        picture.play();
        state.shatterAt = -1;
        titleEnter();
    }
}
