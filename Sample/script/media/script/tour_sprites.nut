// Tour: sprites. A portrait cut to a soft oval by a mask; a message window
// whose panel and name plate are drawn into one render target, which then
// fades in and out as one picture; Mio gliding to and fro with afterimages
// trailing behind her.
::tourPages.append({
    caption = "Sprites: a soft mask (SQSpriteMask), a render target as one picture (SQSpriteRenderTarget), afterimages (setBlur)",

    function enter(o) {
        // The portrait and its mask share a place; the mask's alpha cuts it.
        o.mask <- SQSpriteMask("sprites-portrait-mask");
        o.mask.create("media/cg/maskfx_portrait_mask.png", -1, 0, 0, 0);
        o.mask.setCenter(0.0, 0.0);
        o.mask.scale(1.5, 1.5, 0, 0);
        o.mask.move(100.0, 120.0, 0, 0);
        o.portrait <- SQSprite("sprites-portrait");
        o.portrait.create("media/cg/maskfx_portrait.png", -1, 0, 0, 0);
        o.portrait.setCenter(0.0, 0.0);
        o.portrait.scale(1.5, 1.5, 0, 0);
        o.portrait.move(100.0, 120.0, 0, 0);
        o.portrait.setMask("sprites-portrait-mask");
        o.maskLabel <- makeText("sprites-mask-label", "small", "masked portrait", 100, 330, 300, 30);

        // Panel and plate drawn into a 600 x 160 target, which fades as one.
        o.window <- SQSpriteRenderTarget("sprites-window");
        o.window.create(600, 160, 0);
        o.window.setCenter(0.0, 0.0);
        o.window.move(400.0, 140.0, 0, 0);
        o.panel <- makePanel("sprites-window-panel", 0, 24, 600, 136, [0.06, 0.08, 0.22], 1.0);
        o.panel.setSurface("sprites-window");
        o.plate <- makePanel("sprites-window-plate", 16, 0, 180, 40, [0.55, 0.22, 0.28], 1.0);
        o.plate.setSurface("sprites-window");
        o.windowLabel <- makeText("sprites-window-label", "small", "panel and plate: one render target, one fade", 400, 330, 600, 30);
        o.fadingIn <- false;

        // Mio, small, gliding with five afterimages 40 ms apart.
        o.mio <- SQSprite("sprites-mio");
        o.mio.create("media/cg/mio_smile.png", -1, 0, 0, 0);
        o.mio.setCenter(0.0, 0.0);
        o.mio.scale(0.4, 0.4, 0, 0);
        o.mio.move(160.0, 400.0, 0, 0);
        o.mio.setBlur(1, 5, 0.5, 40, 0, 1);
        o.toRight <- false;
    }

    function step(o) {
        if (!o.window.isFading()) {
            o.fadingIn = !o.fadingIn;
            o.window.fade(o.fadingIn ? 1.0 : 0.2, 1500, 0);
        }
        if (!o.mio.isMoving()) {
            o.toRight = !o.toRight;
            o.mio.move(o.toRight ? 940.0 : 160.0, 400.0, 1800, 19);
        }
    }
});
