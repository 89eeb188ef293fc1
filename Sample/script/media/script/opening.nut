// The opening movie ------------------------------------------------------
// Before the title shows, the logo forms in a short movie over the whole
// screen, its sound in the "bgm" group. A click skips it; once it has
// stopped, the movie fades away and the title lies beneath.
// openingStep runs once a frame.
::opening <- {
    app = SQApp("opening-movie"),
    movie = SQSprite("opening-movie"),
    fading = false,
};
if (::opening.movie.createMovie("media/movie/opening.mkv", 0) == 0) {
    ::opening.movie.setPriority(1000);
    ::opening.movie.addSoundGroup("bgm", 0, 1.0);
    ::opening.movie.play(0);
} else {
    ::opening.movie = null;
}

function openingStep() {
    local d = ::opening;
    if (d.movie == null) return;
    if (d.movie.isPlaying()) {
        if (d.app.getMouseButtonStateL() == 1) d.movie.stop();
    } else if (!d.fading) {
        d.movie.fade(0.0, 300, 0);
        d.fading = true;
    } else if (!d.movie.isFading()) {
        d.movie = null;
    }
}
