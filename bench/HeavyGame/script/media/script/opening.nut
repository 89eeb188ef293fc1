// The benchmark's copy of the game plays no opening movie: the title comes in
// on the first frame, so the frames measured are the composition alone and
// do not depend on when a decoder thread finishes.
::opening <- {movie = null};

function openingStep() {}
