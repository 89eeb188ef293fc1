// Tour: particles. Snow falls over the page, each flake a soft glyph
// blended over what lies beneath; a ring of stars bursts into sparks every
// two seconds; a sparkle of stars follows the mouse. Particle space has
// its origin at the middle of the screen and y up.
::tourPages.append({
    caption = "Particles: snow, a burst of sparks, a sparkle that follows the mouse (SQParticle, definitions made by particlepack)",

    function enter(o) {
        foreach (name in ["snow", "burst", "sparkle"]) {
            local particle = SQParticle("particles-" + name);
            if (particle.create(name, 0) == 0) particle.begin();
            o[name] <- particle;
        }
        o.burst.move(-300.0, 40.0, 0.0, 0, 0);
        o.hint <- makeText("particles-hint", "small", "Move the mouse: the sparkle follows it.", 440, 620, 600, 30);
        o.frame <- 0;
    }

    function step(o) {
        o.frame += 1;
        // The sparkle's box lies around (385, 470) of the screen.
        o.sparkle.move(::input.x - 385.0, 470.0 - ::input.y, 0.0, 150, 0);
        if (o.frame % 120 == 0) o.burst.begin();
    }
});
