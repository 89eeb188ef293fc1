// Tour: particles. Snow falls over the page, each flake a soft glyph
// blended over what lies beneath; a ring of stars bursts into sparks every
// two seconds; a sparkle of stars follows the mouse. Particle space has
// its origin at the middle of the screen and y up.
//
// Two scales meet there. A move is given in pixels: the engine turns it
// into world units (2 x 512 x tan(pi/8) of them show over the screen's
// 720 rows, the default view of a 2D particle system). A definition's
// emitter box is in world units as it is, so one unit of the box shows as
// 720 / (2 x 512 x tan(pi/8)), about 1.7 pixels.
::PARTICLE_PIXELS_PER_UNIT <- 720.0 / (2 * 512 * tan(PI / 8));

// Where the middle of a definition's emitter box shows, in screen pixels.
function particleBoxMiddle(name) {
    local box = SQApp("particle-box").getParticleParameter(name).location.box.size;
    local x = (box.left + box.right) * 0.5, y = (box.top + box.bottom) * 0.5;
    return [640.0 + x * ::PARTICLE_PIXELS_PER_UNIT, 360.0 - y * ::PARTICLE_PIXELS_PER_UNIT];
}

::tourPages.append({
    caption = "Particles: snow, a burst of sparks, a sparkle that follows the mouse (SQParticle, definitions made by particlepack)",

    function enter(o) {
        foreach (name in ["snow", "burst", "sparkle"]) {
            local particle = SQParticle("particles-" + name);
            if (particle.create(name, 0) == 0) particle.begin();
            o[name] <- particle;
        }
        o.burst.move(-300.0, 40.0, 0.0, 0, 0);
        o.sparkleBox <- particleBoxMiddle("sparkle");
        o.hint <- makeText("particles-hint", "small", "Move the mouse: the sparkle follows it.", 440, 620, 600, 30);
        o.frame <- 0;
    }

    function step(o) {
        o.frame += 1;
        // The sparkle moves by the pointer's distance from its box's
        // middle, so that the box's middle lies under the pointer.
        o.sparkle.move(::input.x - o.sparkleBox[0], o.sparkleBox[1] - ::input.y, 0.0, 150, 0);
        if (o.frame % 120 == 0) o.burst.begin();
    }
});
