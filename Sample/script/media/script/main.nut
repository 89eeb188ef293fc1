// The sample game's start script: it notes its start in a file of the save
// folder, reads the note back, and then runs one step per frame.
local note = SQFile("note");
if (note.open(GetSavePathRoot() + "sample.dat", 1, 0) == 0) {
    note.writeString("started", 1);
    note.writeInteger(GetScreenWidth());
    note.open(GetSavePathRoot() + "sample.dat", 0, 0);
    note.readString(0);
    note.readInteger();
}
note = null;

// Particle definitions ---------------------------------------------------
// The sample's effects, a line each (name, first texture, particle count),
// read from their packed definitions for the title page. Nothing draws them
// yet: text and particle systems come later.
::sampleParticleLines <- [];
{
    local app = SQApp("particle-list");
    foreach (name in ["sparkle", "snow", "notes"]) {
        local parameter = app.getParticleParameter(name);
        ::sampleParticleLines.append(name + "  " + parameter.texture_filename + "  " +
                                     parameter.occur.particle_num.num);
    }
}

// Sound groups and the opening fade ------------------------------------
// Music, voices and effects each get a sound group, so that a voice can
// duck the music; the game opens on white that fades to black over a second.
{
    local app = SQApp("opening");
    foreach (group in ["bgm", "voice", "se"]) {
        app.defineSoundGroup(group);
    }
    app.fadeoutColor(1000, 1.0, 1.0, 1.0);
}

while (true) {
    Suspend();
}
