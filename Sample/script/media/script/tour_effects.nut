// Tour: effects on the station picture. Heat haze: the picture is read
// through a displacement map that a scrolling wave picture paints. Night:
// a shade mask darkens everything drawn before it except where its field
// picture leaves a pool of light around a lantern; night falls and lifts.
::tourPages.append({
    caption = "Heat haze through a displacement map (SQDisplacementMap); night with a lantern's pool of light (SQShadeMask)",

    function enter(o) {
        o.picture <- SQSprite("effects-picture");
        o.picture.create("media/cg/bg_station.png", -1, 0, 0, 0);
        o.picture.setPriority(-90);

        o.haze <- SQDisplacementMap("effects-haze");
        o.haze.create(1280.0, 720.0);
        o.wave <- SQSprite("effects-haze-wave");
        o.wave.create("media/cg/maskfx_haze.png", -1, 0, 0, 0);
        o.wave.setCenter(0.0, 0.0);
        o.wave.scale(8.0, 8.0, 0, 0);
        o.wave.setSurface("effects-haze");
        o.wave.scroll(0.0015, 0.0, 0, 0);
        o.picture.setDisplacementMap("effects-haze");

        o.night <- SQShadeMask("effects-night");
        o.night.create();
        o.night.setPriority(-80);  // over the picture only: the caption stays lit
        o.night.setShadingParameter(1, 1.0);
        o.night.setShadingPower(0.0, 0, 0);
        o.field <- SQSprite("effects-night-field");
        o.field.create("media/cg/maskfx_night.png", -1, 0, 0, 0);
        o.field.setCenter(0.0, 0.0);
        o.field.scale(8.0, 8.0, 0, 0);
        o.field.setSurface("effects-night");
        o.lantern <- SQSprite("effects-lantern");
        o.lantern.create("media/cg/maskfx_lantern.png", -1, 0, 0, 0);
        o.lantern.setCenter(0.0, 0.0);
        o.lantern.move(1200.0, 542.0, 0, 0);
        o.lantern.setPriority(-70);
        o.dark <- false;
        o.frame <- 0;
    }

    // Night falls over three seconds, holds, lifts, holds: every eight seconds.
    function step(o) {
        o.frame += 1;
        if (o.frame % 240 == 1) {
            o.dark = !o.dark;
            o.night.setShadingPower(o.dark ? 0.9 : 0.0, 3000, 0);
        }
    }
});
