// Tour: a movie in a sprite. The opening clip, drawn by moviegen at build
// time, plays in a framed sprite at half size and starts over at its end;
// its sound joins the "bgm" group.
::tourPages.append({
    caption = "A movie playing in a sprite, its sound in a sound group (SQSprite.createMovie)",

    function enter(o) {
        o.frame <- makePanel("movie-frame", 312, 172, 656, 376, [0.8, 0.75, 0.6], 1.0);
        o.movie <- SQSprite("movie");
        if (o.movie.createMovie("media/movie/opening.mkv", 0) == 0) {
            o.movie.setCenter(0.0, 0.0);
            o.movie.scale(0.5, 0.5, 0, 0);
            o.movie.move(320.0, 180.0, 0, 0);
            o.movie.addSoundGroup("bgm", 0, 1.0);
            o.movie.play(1);  // 1: over and over (0 plays it once, 2 or more that many times)
        }
    }
});
