// Tour: saved state. The page's scene is made of script values: a paper
// lantern and a line of text, each described by a table (what it shows,
// where it is, how far it has typed, its engine object), and a script
// thread that moves the lantern round a figure of eight. The engine objects show those values.
//
// "Save" writes the script machine's state into a file of the save folder
// with SerializeRootTable: the scene's tables and the thread, suspended in
// the middle of its loop. Through the instance callbacks each object adds
// its own engine state (serialize): for the lantern that is its afterimage
// trail; a position, a path or a tween is not in it, it is the script's to
// keep. "Restore" reads the file back with DeserializeRootTable: the
// objects are made again from the restored descriptions and the thread
// goes on from where it was saved.

// What Save writes: {scene, mover}. The thread refers to the scene but not
// to this table, so no cycle keeps an old scene (and its objects) alive
// once the slot is replaced.
::tourState <- null;

::tourPages.append({
    caption = "Saved: the scene's script values and the thread moving the lantern (SerializeRootTable), its trail (SQSprite.serialize)",
    file = null,  // the save's SQFile, which the instance callbacks read and write
    lost = 0,     // objects of the last restore whose own engine state could not be read

    function enter(o) {
        o.save <- Button("state-save", "small", "Save", 440, 570, 180, 48, 10);
        o.restore <- Button("state-restore", "small", "Restore", 660, 570, 180, 48, 10);
        o.note <- makeText("state-note", "small", "", 880, 582, 360, 30);
        file = SQFile("state-file");
        ::tourState <- newState();
    }

    function leave(o) {
        ::tourState = null;
        file = null;
    }

    function step(o) {
        local state = ::tourState;
        state.mover.wakeup();  // one step of the thread: the lantern's next point
        show(state.scene);
        if (o.save.step()) note(o, save() ? "saved" : "could not save");
        if (o.restore.step()) note(o, restore());
    }

    // A new scene and its thread, run to its first point.
    function newState() {
        local scene = {
            lantern = {kind = "sprite", name = "state-lantern", image = "media/cg/maskfx_lantern.png", x = 640.0, y = 250.0},
            line = {kind = "text", name = "state-line", x = 200.0, y = 480.0, typed = 0.0,
                    markup = "#{ゆき}雪#は#{しず}静#かに、#{えき}駅#の#{あか}灯#りを#{つつ}包#んでいった。"},
        };
        foreach (part in [scene.lantern, scene.line]) {
            part.object <- makeObject(part.kind, part.name);
            build(part);
        }
        local state = {scene = scene, mover = ::newthread(move)};
        state.mover.call(scene);
        show(scene);
        return state;
    }

    // The thread: once round the figure of eight in four seconds, a point a
    // frame, typing the line anew at each lap. suspend() ends its frame.
    function move(scene) {
        while (true) {
            scene.line.object.resetType();
            for (local frame = 0; frame < 240; frame += 1) {
                local angle = frame * 2 * PI / 240;
                scene.lantern.x = 640.0 + 340.0 * sin(angle);
                scene.lantern.y = 250.0 + 110.0 * sin(2 * angle);
                ::suspend();
            }
        }
    }

    function makeObject(kind, name) { return kind == "sprite" ? SQSprite(name) : SQText(name); }

    // Makes a part's engine object show its description.
    function build(part) {
        local object = part.object;
        if (part.kind == "sprite") {
            object.create(part.image, -1, 0, 0, 0);
            object.setCenter(0.5, 0.5);
            object.scale(2.0, 2.0, 0, 0);
            object.setBlur(1, 6, 0.6, 50, 1, 1);  // six afterimages 50 ms apart, fading with age
        } else {
            object.initialize(0);
            object.setFont("message");
            object.setRubyFont("ruby");
            object.setRubyOffset(-10);
            object.setField(900, 120, 0);
            object.setTypingSpeed(0.65);  // typed out in about two seconds
            object.create(part.markup);
            object.setTypingTimer(part.typed);
        }
        object.move(part.x, part.y, 0, 0);
    }

    function show(scene) { scene.lantern.object.move(scene.lantern.x, scene.lantern.y, 0, 0); }

    function path() { return GetSavePathRoot() + "tour-state.sav"; }

    // Writes ::tourState and what it reaches. Every other value of the root
    // table is excluded, so the file holds this page's scene and nothing of
    // the rest of the game (plain numbers of the root table are written too;
    // they read back as they were).
    function save() {
        if (file.open(path(), 1, 0) != 0) return false;
        // How far the line has typed is the timer of a tween: the script's to keep.
        local line = ::tourState.scene.line;
        line.typed = line.object.getTypingTimer();
        local others = [];
        foreach (key, value in ::getroottable())
            if (key != "tourState") others.append(value);
        CreateReferenceTable(null, others);
        local result = SerializeRootTable("state-file", writeInfo.bindenv(this), writeExtra.bindenv(this), null);
        ClearReferenceTable();
        file.open(path(), 0, 0);  // ends the write
        return result == 0;
    }

    // Reads ::tourState back: new tables, a new thread and new objects. The
    // old scene goes when nothing holds it any more; a failed restore keeps it.
    function restore() {
        if (file.open(path(), 0, 0) != 0) return "nothing saved";
        local before = ::tourState;
        lost = 0;
        local result = DeserializeRootTable("state-file", readInfo.bindenv(this), readExtra.bindenv(this),
                                            recover.bindenv(this));
        ClearReferenceTable();
        local state = ::tourState;
        if (result != 0 || !isState(state)) {
            ::tourState = before;
            return "could not restore";
        }
        show(state.scene);
        return lost == 0 ? "restored" : "restored; " + lost + " without their own state";
    }

    // A file of another game (or of an older sample, whose scene had a
    // star) may hold something else under the same name.
    function isState(state) {
        return typeof state == "table" && "scene" in state && "mover" in state && typeof state.mover == "thread" &&
               typeof state.scene == "table" && "lantern" in state.scene && "line" in state.scene;
    }

    // The instance callbacks. An instance's info is what makes it again: its
    // kind and name. Its extra data is its engine object's own state, read
    // once the whole scene exists, so the object is built from its restored
    // description first.
    function writeInfo(object) {
        local part = partOf(::tourState.scene, object);
        file.writeString(part.kind, 1);
        file.writeString(part.name, 1);
    }

    function readInfo() {
        local kind = file.readString(0);
        return makeObject(kind, file.readString(0));
    }

    function writeExtra(object) { object.serialize("state-file"); }

    function readExtra(object) {
        if (!isState(::tourState)) return;  // not this page's scene: restore() refuses it
        build(partOf(::tourState.scene, object));
        if (object.deserialize("state-file") != 1) throw "its own state could not be read";
    }

    // An object whose extra data failed keeps its description's look.
    function recover(object) {
        lost += 1;
        return 0;
    }

    function partOf(scene, object) { return scene.lantern.object == object ? scene.lantern : scene.line; }

    function note(o, text) {
        o.note.create(text);
        o.note.pushAll();
    }
});
