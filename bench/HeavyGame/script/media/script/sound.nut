// The sample game's sounds: the title tune streams and loops, fading in; a
// click plays the chime (loaded whole, so quick clicks overlap); the welcome
// line speaks while the tune ducks in the "bgm" group; a bell sways from ear
// to ear while the listener turns.
::soundDemo <- {
    frame = 0,
    tune = SQSound("tune"),
    chime = SQSound("chime"),
    click = SQSound("click"),
    voice = SQSound("voice"),
    bell = SQSound3D("bell"),
    ears = SQSoundDevice("ears"),
    bellSide = 1.0,
    turns = 0
};

function soundDemoStart() {
    local d = ::soundDemo;
    d.app <- SQApp("sound app");
    d.app.defineSoundGroup("bgm");
    d.app.defineSoundGroup("voice");
    d.app.defineSoundGroup("se");

    if (d.tune.create("media/sound/tune.ogg") == 0) {
        d.tune.addSoundGroup("bgm", 1, 0.3);
        d.tune.setVolumeControlFadeTime(600, 0, 250, 0);
        d.tune.setLoop(0, 0, 0);
        // Not 0: a sound whose volume is exactly 0 when it updates stops.
        d.tune.setVolume(0.002, 0, 0);
        d.tune.play();
        d.tune.setVolume(0.8, 2000, 0);
    }
    d.chime.load("media/sound/chime.flac");
    d.chime.addSoundGroup("se", 1, 1.0);
    d.click.load("media/sound/click.wav");
    d.click.addSoundGroup("se", 1, 1.0);
    d.voice.create("media/voice/welcome.opus");
    d.voice.addSoundGroup("voice", 1, 1.0);
    d.voice.addSoundGroup("bgm", 2, 1.0);
    d.bell.load("media/sound/chime.flac");
    d.bell.setVolume(0.6, 0, 0);
    d.bell.move3D(2.0, 0.0, 1.0, 0, 0);
}

function soundDemoStep() {
    local d = ::soundDemo;
    d.frame++;
    if (d.app.getMouseButtonStateL() == 1) {
        d.click.play();
        d.chime.play();
    }
    // The welcome line after half a second, then every twelve seconds.
    if (d.frame % 720 == 30) d.voice.play();
    // The bell swings across every two seconds and rings at each end.
    if (d.frame % 120 == 60) {
        d.bellSide = -d.bellSide;
        d.bell.move3D(2.0 * d.bellSide, 0.0, 1.0, 2000, 0);
        d.bell.play();
    }
    if (d.frame % 480 == 1) {
        d.turns++;
        d.ears.rotateListener(0.0, 360.0 * d.turns, 0.0, 8000, 0);
    }
}

soundDemoStart();
