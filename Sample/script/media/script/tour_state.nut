// Tour: saved state. A star glides around a loop while a line of text
// types itself out. "Save" writes both objects' states into a file of the
// save folder; "Restore" reads them back: the star jumps to where it was,
// in the middle of its glide, and the text to where its typing was.
::tourPages.append({
    caption = "Saving and restoring objects mid-motion (SQSprite and SQText serialize into an SQFile)",

    function enter(o) {
        o.star <- SQSprite("state-star");
        o.star.create("media/cg/maskfx_lantern.png", -1, 0, 0, 0);
        o.star.setCenter(0.5, 0.5);
        o.star.scale(2.0, 2.0, 0, 0);
        o.text <- SQText("state-text");
        o.text.initialize(0);
        o.text.setFont("message");
        o.text.setRubyFont("ruby");
        o.text.setField(900, 120, 0);
        o.text.setRubyOffset(-10);
        o.text.move(200.0, 480.0, 0, 0);
        o.text.setTypingSpeed(0.05);
        o.save <- Button("state-save", "small", "Save", 440, 570, 180, 48, 10);
        o.restore <- Button("state-restore", "small", "Restore", 660, 570, 180, 48, 10);
        o.note <- makeText("state-note", "small", "", 880, 582, 360, 30);
        o.file <- SQFile("state-file");
        o.saved <- false;
        o.frame <- 0;
        glide(o);
        o.text.create("#{ゆき}雪#は#{しず}静#かに、#{えき}駅#の#{あか}灯#りを#{つつ}包#んでいった。");
    }

    // Once round the loop in four seconds.
    function glide(o) {
        o.star.resetSpline();
        foreach (i, p in [[300.0, 260.0], [640.0, 140.0], [980.0, 260.0], [640.0, 380.0], [300.0, 260.0]])
            o.star.setSpline(p[0], p[1], 0.0, i * 1000, 0.0);
        o.star.beginSpline(4000, 0);
    }

    function step(o) {
        o.frame += 1;
        if (o.frame % 240 == 0) {
            glide(o);
            o.text.resetType();
        }
        local path = GetSavePathRoot() + "tour-state.sav";
        if (o.save.step() && o.file.open(path, 1, 0) == 0) {
            o.saved = o.star.serialize("state-file") == 1 && o.text.serialize("state-file") == 1;
            o.file.open(path, 0, 0);  // the write ends; the saved file is ready to read
            note(o, o.saved ? "saved" : "could not save");
        }
        if (o.restore.step() && o.saved) {
            o.file.seekStart(0);
            local restored = o.star.deserialize("state-file") == 1 && o.text.deserialize("state-file") == 1;
            note(o, restored ? "restored" : "could not restore");
        }
    }

    function note(o, text) {
        o.note.create(text);
        o.note.pushAll();
    }
});
