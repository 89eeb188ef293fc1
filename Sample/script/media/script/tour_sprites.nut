// Tour: sprites. A portrait cut to a soft oval by a mask; a message window
// (its panel, name plate, name and line) drawn once into a render target,
// which then keeps that picture and fades in and out as one; a snowflake
// gliding to and fro, turning, with afterimages trailing behind it.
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

        // A message window drawn into a 640 x 170 target: a frame, the
        // panel, the name plate with the name, and the line. Each piece
        // names the target as its surface instead of the screen.
        o.window <- SQSpriteRenderTarget("sprites-window");
        o.window.create(640, 170, 0);
        o.window.setCenter(0.0, 0.0);
        o.window.move(400.0, 130.0, 0, 0);
        o.windowPieces <- [
            makePanel("sprites-window-frame", 0, 26, 640, 144, [0.55, 0.62, 0.85], 1.0),
            makePanel("sprites-window-panel", 3, 29, 634, 138, [0.06, 0.08, 0.22], 1.0),
            makePanel("sprites-window-plate", 20, 0, 150, 44, [0.62, 0.22, 0.28], 1.0),
            makeText("sprites-window-name", "latin", "Mio", 36, 8, 120, 34),
            makeText("sprites-window-line", "latin",
                     "\"Welcome to Snowlight Station. The next train is still thirty minutes away.\"",
                     28, 62, 590, 100),
        ];
        foreach (piece in o.windowPieces) piece.setSurface("sprites-window");
        o.framesDrawn <- 0;
        o.windowLabel <- makeText("sprites-window-label", "small",
                                  "drawn once into a render target, then faded as one picture", 400, 330, 640, 30);
        o.fadingIn <- false;

        // A snowflake, turning as it glides, trailed by six afterimages
        // 60 ms apart that fade with their age.
        o.flake <- SQSprite("sprites-flake");
        o.flake.create("media/cg/tour_snowflake.png", -1, 0, 0, 0);
        o.flake.setCenter(0.5, 0.5);
        o.flake.move(200.0, 480.0, 0, 0);
        o.flake.setBlur(1, 6, 0.6, 60, 0, 1);
        o.toRight <- false;
        o.flakeLabel <- makeText("sprites-flake-label", "small", "a turning snowflake and its afterimages", 470, 560, 400, 30);
    }

    function step(o) {
        // The window's pieces are drawn into it in the two frames after
        // they were made (this step runs first in the frame the page is
        // entered); then the target stops drawing and keeps its picture,
        // and the pieces are no longer needed.
        if ("windowPieces" in o && ++o.framesDrawn == 3) {
            o.window.setCapture(0);
            delete o.windowPieces;
        }
        if (!o.window.isFading()) {
            o.fadingIn = !o.fadingIn;
            o.window.fade(o.fadingIn ? 1.0 : 0.35, 1500, 0);
        }
        if (!o.flake.isMoving()) {
            o.toRight = !o.toRight;
            o.flake.move(o.toRight ? 1080.0 : 200.0, 480.0, 2000, 19);
            o.flake.rotate(0.0, 0.0, o.toRight ? 240.0 : 0.0, 2000, 19);
        }
    }
});
