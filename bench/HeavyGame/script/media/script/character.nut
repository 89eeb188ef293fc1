// The figure as a character ----------------------------------------------
// model.nut makes ::figure an SQModelCharacter. Here it gets two
// expressions that take turns in a looping face queue, eyes that glance
// and return, a nodding face focus, and the welcome line as its voice: each
// time the line starts, the lip timeline written from it at build time
// plays along. Bars show how far the eye and face focus queues have run;
// S and L save and restore the character with the text window. A click
// turns the figure half round (or back) and shakes it sideways. Its "cloth"
// material is hidden, and a line reads the flag back.
::character <- {
    input = SQApp("character input"),
    debug = SQDes("character-debug"),
    saveFile = SQFile("character-save"),
    speaking = false,
    saved = false,
    turned = false,
    clothLine = ""
};

function characterQueues() {
    local f = ::figure;
    f.focusEye(1.0, 400, 2, 0);
    f.addFocusEye(0.0, 400, 2, 1200);
    f.focusFace(0.5, 800, 1, 300);
    f.addFocusFace(0.0, 800, 1, 500);
}

function characterStart() {
    local f = ::figure;
    f.makeFace("smile", "smile_A", "smile_A2", "smile_B2", "smile_B");
    f.makeFace("calm", "calm_A", "calm_A2", "calm_B2", "calm_B");
    f.setFace("calm");
    f.addFace("smile", 1500);
    f.addFace("calm", 2500);
    f.addFace("LOOP", 0);
    f.setVoice("voice");
    characterQueues();
    f.setMaterialVisible("", "body", "cloth", 0);
    ::character.clothLine = "cloth visible: " + f.getMaterialVisible("figure.bin", "body", "cloth");
}

function characterTurnAndShake() {
    local d = ::character;
    d.turned = !d.turned;
    ::figure.rotate(0.0, d.turned ? 180.0 : 0.0, 0.0, 700, 1);
    SQMATH_V3_1_X = 0.15; SQMATH_V3_1_Y = 0.0; SQMATH_V3_1_Z = 0.0;
    SQMATH_V3_2_X = 0.0;  SQMATH_V3_2_Y = 0.0; SQMATH_V3_2_Z = 0.0;
    ::figure.shake(120, 0, 700, 0, 0);
}

function characterBar(label, ms, total, y) {
    local filled = (ms * 20 / total).tointeger();
    local bar = "";
    for (local i = 0; i < 20; ++i) bar += i < filled ? "#" : ".";
    ::character.debug.drawDebugString(16, y, 0.9, 0.8, 0.5, label + " [" + bar + "] " + ms.tointeger() + " ms");
}

function characterStep() {
    local d = ::character;
    local speaking = ::soundDemo.voice.isPlaying() != 0;
    if (speaking && !d.speaking) ::figure.loadLipTimeline("media/voice/welcome.lip");
    d.speaking = speaking;
    if (d.input.getMouseButtonStateL() == 1) characterTurnAndShake();
    // Both focus queues start over once they have run through.
    if (::figure.getFocusEyeTimer() >= 2000.0 && ::figure.getFocusFaceTimer() >= 2400.0) characterQueues();
    if (d.input.isKeyUp(0x1F) && d.saveFile.open(GetSavePathRoot() + "character-state.bin", 1, 0) == 0) {
        d.saved = ::figure.serialize("character-save") == 1;
        d.saveFile.open(GetSavePathRoot() + "character-state.bin", 0, 0);
    }
    if (d.input.isKeyUp(0x26) && d.saved && d.saveFile.isOpened()) {
        d.saveFile.seekStart(0);
        ::figure.deserialize("character-save");
    }
    local y = GetScreenHeight() - 100;
    d.debug.drawDebugString(16, y - 20, 0.9, 0.8, 0.5, d.clothLine);
    characterBar("eyes", ::figure.getFocusEyeTimer(), 2000.0, y);
    characterBar("face", ::figure.getFocusFaceTimer(), 2400.0, y + 20);
}

characterStart();
