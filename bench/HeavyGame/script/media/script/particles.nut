// Particles on the title: twinkling stars (sparkle), a ring of stars that
// scatters spinning, fading sparks when it goes out (burst, every 100
// frames), music notes with their start and end sounds (notes, every 240
// frames), snow falling onto the message window (snow) and bubbles playing
// a sprite-sheet animation inside a ball they wrap around in (bubbles), all
// drawn in 2D. particlesStep runs once a frame.
//
// The sparkle follows the mouse in short glides. A right click opens the
// menu (another closes it): the sparkle fades out and the snow falls at 0.3
// of its pace until it closes. At dusk, 20 s into the title, the snow takes
// an evening tint. The snow is saved 1.5 s into the title and restored by
// the next start, which shows the flakes where the last run saved them.
::titleParticles <- {
    sparkle = SQParticle("sparkle"),
    burst = SQParticle("burst"),
    notes = SQParticle("notes"),
    snow = SQParticle("snow"),
    bubbles = SQParticle("bubbles"),
    frame = 0,
    input = SQApp("particle-input"),
    menu = false,
    savePath = GetSavePathRoot() + "snow.sav",
};
foreach (name in ["sparkle", "burst", "notes", "snow", "bubbles"]) {
    if (::titleParticles[name].create(name, 0) == 0) ::titleParticles[name].begin();
}
{
    local save = SQFile("snow-save");
    if (save.open(::titleParticles.savePath, 0, 0) == 0) ::titleParticles.snow.deserialize("snow-save");
}
function particlesStep() {
    local p = ::titleParticles;
    p.frame += 1;
    p.input.getMouseMove();
    if (SQMATH_RET_1 != 0.0 || SQMATH_RET_2 != 0.0) {
        p.input.getCursorPosition();
        // The fountain sits at (385, 470) of the screen; particle space has y up.
        p.sparkle.move(SQMATH_RET_1 - 385.0, 470.0 - SQMATH_RET_2, 0.0, 150, 0);
    }
    if (p.input.getMouseButtonStateR() == 1) {
        p.menu = !p.menu;
        p.sparkle.fade(p.menu ? 0.0 : 1.0, 300, 0);
        p.snow.setTimeScale(p.menu ? 0.3 : 1.0);
    }
    if (p.frame == 1200) p.snow.setColor(1.0, 0.7, 0.55, 3000, 0);
    if (p.frame == 90) {
        local save = SQFile("snow-save");
        if (save.open(p.savePath, 1, 0) == 0) p.snow.serialize("snow-save");
    }
    if (p.frame % 100 == 0) p.burst.begin();
    if (p.frame % 240 == 0) p.notes.begin();
}
