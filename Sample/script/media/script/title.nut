// The title screen: the background, the character, a flat-colour menu
// panel down the left edge with the Start button, which lights up
// additively while the mouse is over it, and at the panel's top an inset
// that shows the screen's bottom-right corner live, copied at its place in
// the draw order through a screen surface. The pictures are 1280 x 720
// layers of cg.npk (scripts/make-sample-cg), drawn where they lie.
::titleSprites <- {};
{
    local layers = [
        ["title-background", "media/cg/title_bg.png", -100],
        ["title-character", "media/cg/title_chara.png", -90],
    ];
    foreach (layer in layers) {
        local sprite = SQSprite(layer[0]);
        sprite.create(layer[1], -1, 0, 0, 0);
        sprite.setPriority(layer[2]);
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

// Once a frame: the button lights up while the mouse is over it.
function titleStep() {
    local button = ::titleSprites["title-button"];
    button.setBlendMode(button.isOver() ? 2 : 1);
}
