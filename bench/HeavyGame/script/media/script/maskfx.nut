// Picture effects on the title, each set up once and left to run by itself:
//  - heat haze: the background is read through a displacement map that a
//    wave picture paints; the wave scrolls sideways, so the ripple moves,
//    and its strength (alpha) holds only near the horizon and the ground;
//  - night: a shade mask darkens the background and the character except
//    for a pool of light around a lantern;
//  - the message window: a render target holding the window's panel and its
//    name plate, which fades in as one picture under the message text;
//  - a portrait in the panel, shaped by a soft-edged mask.
// The pictures are small layers of cg.npk, the wide ones shown 8x.
::maskfx <- {};

// A sprite of a packed picture, stretched `times` from its top-left corner.
function maskfxPicture(name, file, times) {
    local sprite = SQSprite(name);
    sprite.create(file, -1, 0, 0, 0);
    sprite.setCenter(0.0, 0.0);
    sprite.scale(times, times, 0, 0);
    ::maskfx[name] <- sprite;
    return sprite;
}

// Heat haze.
{
    local haze = SQDisplacementMap("maskfx-haze");
    haze.create(1280.0, 720.0);
    ::maskfx["maskfx-haze"] <- haze;
    local wave = maskfxPicture("maskfx-haze-wave", "media/cg/maskfx_haze.png", 8.0);
    wave.setSurface("maskfx-haze");
    wave.scroll(0.0015, 0.0, 0, 0);
    ::titleSprites["title-background"].setDisplacementMap("maskfx-haze");
}

// Night, with a lantern whose glow the shade leaves out.
{
    local night = SQShadeMask("maskfx-night");
    night.create();
    night.setPriority(-85);  // over the background and the character only
    night.setShadingParameter(1, 1.0);
    night.setShadingPower(0.0, 0, 0);
    night.setShadingPower(0.9, 3000, 0);  // night falls
    ::maskfx["maskfx-night"] <- night;
    local field = maskfxPicture("maskfx-night-field", "media/cg/maskfx_night.png", 8.0);
    field.setSurface("maskfx-night");
    local lantern = maskfxPicture("maskfx-lantern", "media/cg/maskfx_lantern.png", 1.0);
    lantern.move(1200.0, 542.0, 0, 0);
    lantern.setPriority(-84);
}

// The message window's frame: panel and name plate drawn into one target.
{
    local window = SQSpriteRenderTarget("maskfx-window");
    window.create(1080, 200, 0);
    window.move(100.0, 490.0, 0, 0);
    window.setPriority(-50);
    window.fade(0.0, 0, 0);
    window.fade(0.85, 1500, 0);  // panel and plate come in together
    ::maskfx["maskfx-window"] <- window;
    local panel = SQSprite("maskfx-window-panel");
    panel.createColor(1080, 176, 0.06, 0.08, 0.22);
    panel.move(0.0, 24.0, 0, 0);
    panel.setSurface("maskfx-window");
    ::maskfx["maskfx-window-panel"] <- panel;
    local plate = SQSprite("maskfx-window-plate");
    plate.createColor(220, 40, 0.55, 0.3, 0.15);
    plate.move(12.0, 0.0, 0, 0);
    plate.setSurface("maskfx-window");
    ::maskfx["maskfx-window-plate"] <- plate;
}

// The portrait, cut to a soft oval by its mask.
{
    local mask = SQSpriteMask("maskfx-portrait-mask");
    mask.create("media/cg/maskfx_portrait_mask.png", -1, 0, 0, 0);
    mask.move(116.0, 300.0, 0, 0);
    ::maskfx["maskfx-portrait-mask"] <- mask;
    local portrait = SQSprite("maskfx-portrait");
    portrait.create("media/cg/maskfx_portrait.png", -1, 0, 0, 0);
    portrait.move(116.0, 300.0, 0, 0);
    portrait.setPriority(-75);
    portrait.setMask("maskfx-portrait-mask");
    ::maskfx["maskfx-portrait"] <- portrait;
}
