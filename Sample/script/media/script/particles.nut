// Particles on the title: twinkling stars (sparkle), a ring of stars that
// scatters sparks when it goes out (burst, every 100 frames) and music notes
// with their start and end sounds (notes, every 240 frames), all drawn in 2D
// from glyphs of the sample's font. particlesStep runs once a frame.
::titleParticles <- {
    sparkle = SQParticle("sparkle"),
    burst = SQParticle("burst"),
    notes = SQParticle("notes"),
    frame = 0,
};
foreach (name in ["sparkle", "burst", "notes"]) {
    if (::titleParticles[name].create(name, 0) == 0) ::titleParticles[name].begin();
}
function particlesStep() {
    local p = ::titleParticles;
    p.frame += 1;
    if (p.frame % 100 == 0) p.burst.begin();
    if (p.frame % 240 == 0) p.notes.begin();
}
