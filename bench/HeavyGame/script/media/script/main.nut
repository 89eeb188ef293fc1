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
// read from their packed definitions for the title page; particles.nut
// below shows them.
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

// Fonts ------------------------------------------------------------------
// The fonts later scenes draw with: system fonts from the files of font.npk
// (named in Setting.ini) or installed ones, and the baked bitmap font
// "title". A line per font tells whether it loaded, shown by the text demo
// and noted in "fonts.txt" of the save folder.
::sampleFontLines <- [];
{
    local app = SQApp("font-loader");
    local fonts = [
        ["message", {name = "message", system_font_name = "IPAゴシック", size = 32}],
        ["ruby", {name = "ruby", system_font_name = "IPAゴシック", size = 14}],
        ["message_v", {name = "message_v", system_font_name = "IPAゴシック", size = 32, vertical = 1}],
        ["ruby_v", {name = "ruby_v", system_font_name = "IPAゴシック", size = 14, vertical = 1}],
        ["latin", {name = "latin", system_font_name = "DejaVu Sans", size = 24}],
    ];
    foreach (font in fonts)
        ::sampleFontLines.append(font[0] + ": " + (app.loadSystemFont(font[1]) ? "loaded" : "FAILED"));
    ::sampleFontLines.append("title: " + (app.loadFont("title", "") ? "loaded" : "FAILED"));
    local fontNote = SQFile("font-note");
    if (fontNote.open(GetSavePathRoot() + "fonts.txt", 1, 0) == 0)
        foreach (line in ::sampleFontLines) fontNote.writeString(line + "\n", 0);
}

// Text -------------------------------------------------------------------
// The message window and the font lines (text.nut); textDemoStep runs once
// a frame.
Import("media/script/text.nut");
textDemoStart(::sampleFontLines);

// Sounds -------------------------------------------------------------------
// The tune, the chime on clicks, the welcome line and the swaying bell
// (sound.nut); soundDemoStep runs once a frame.
Import("media/script/sound.nut");

// The title screen's pictures, menu panel, Start button and live inset
// (title.nut); titleStep runs once a frame.
Import("media/script/title.nut");

// The opening movie over the title (opening.nut); openingStep runs once a frame.
Import("media/script/opening.nut");

// The title's vertical caption, set by the typesetter (typeset.nut).
Import("media/script/typeset.nut");

// The title's 3D stage (stage3d.nut); stage3dStep runs once a frame.
Import("media/script/stage3d.nut");

// The pendulum and the falling petals (physics.nut); physicsStep runs once a frame.
Import("media/script/physics.nut");

// The title's lines (lines.nut); sweepLinesStep runs once a frame.
Import("media/script/lines.nut");

// Particles on the title (particles.nut); particlesStep runs once a frame.
Import("media/script/particles.nut");

// A card that shatters into flying pieces (shatter.nut); shatterStep runs once a frame.
Import("media/script/shatter.nut");

// The figure model and its debug line (model.nut); modelStep runs once a frame.
Import("media/script/model.nut");

// The figure's face, focus queues and lip-synced voice (character.nut);
// characterStep runs once a frame.
Import("media/script/character.nut");

// Heat haze, night with a lantern, the message window as one picture and a
// masked portrait (maskfx.nut); they run by themselves.
Import("media/script/maskfx.nut");

while (true) {
    textDemoStep();
    soundDemoStep();
    stage3dStep();
    titleStep();
    physicsStep();
    sweepLinesStep();
    particlesStep();
    shatterStep();
    openingStep();
    modelStep();
    characterStep();
    Suspend();
}
