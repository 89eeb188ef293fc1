// Particles on the title: twinkling stars (sparkle), a ring of stars that
// scatters spinning, fading sparks when it goes out (burst, every 100
// frames), music notes with their start and end sounds (notes, every 240
// frames), snow falling onto the message window (snow) and bubbles playing
// a sprite-sheet animation inside a ball they wrap around in (bubbles), all
// drawn in 2D. particlesStep runs once a frame.
::titleParticles <- {
    sparkle = SQParticle("sparkle"),
    burst = SQParticle("burst"),
    notes = SQParticle("notes"),
    snow = SQParticle("snow"),
    bubbles = SQParticle("bubbles"),
    frame = 0,
};
foreach (name in ["sparkle", "burst", "notes", "snow", "bubbles"]) {
    if (::titleParticles[name].create(name, 0) == 0) ::titleParticles[name].begin();
}
function particlesStep() {
    local p = ::titleParticles;
    p.frame += 1;
    if (p.frame % 100 == 0) p.burst.begin();
    if (p.frame % 240 == 0) p.notes.begin();
}
