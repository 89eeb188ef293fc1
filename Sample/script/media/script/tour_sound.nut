// Tour: sound. The title tune plays in the "bgm" group; the voice line
// joins that group at a higher priority, so the tune ducks to 0.3 of its
// volume while she speaks and comes back after. A bell rings as it swings
// from one side of the listener to the other; a marker shows where it is.
::tourPages.append({
    caption = "Sound: a voice ducks the music in its sound group (SQSound); a bell moves around you (SQSound3D, SQSoundDevice)",

    function enter(o) {
        o.speak <- Button("sound-speak", "small", "Speak: the music ducks", 200, 200, 320, 48, 10);
        o.chime <- Button("sound-chime", "small", "Chime", 200, 270, 320, 48, 10);
        o.speaking <- makeText("sound-speaking", "small", "", 560, 212, 400, 30);

        o.bell <- SQSound3D("sound-bell");
        o.bell.load("media/sound/chime.flac");
        o.bell.setVolume(0.6, 0, 0);
        o.bell.move3D(2.0, 0.0, 1.0, 0, 0);
        o.ears <- SQSoundDevice("sound-ears");
        o.track <- makePanel("sound-track", 240, 480, 800, 4, [0.6, 0.6, 0.8], 0.8);
        o.listener <- makeText("sound-listener", "small", "you", 622, 500, 100, 30);
        o.marker <- makePanel("sound-marker", 632, 470, 16, 24, [1.0, 0.85, 0.4], 1.0);
        o.wasSpeaking <- false;
        o.side <- 1.0;
        o.frame <- 0;
    }

    function step(o) {
        o.frame += 1;
        if (o.speak.step()) ::storyVoice.play();
        if (o.chime.step()) ::storyChime.play();
        local speaking = ::storyVoice.isPlaying() != 0;
        if (speaking != o.wasSpeaking) {
            o.speaking.create(speaking ? "(she speaks: the music is lower)" : "");
            o.speaking.pushAll();
            o.wasSpeaking = speaking;
        }
        // Every two seconds the bell swings to the other side and rings.
        if (o.frame % 120 == 1) {
            o.side = -o.side;
            o.bell.move3D(2.0 * o.side, 0.0, 1.0, 2000, 0);
            o.marker.move(632.0 + 400.0 * o.side, 470.0, 2000, 0);
            o.bell.play();
        }
    }

    function leave(o) { o.bell.stop(); }
});
