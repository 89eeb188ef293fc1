// The title page's message window: an SQText in the fonts "message" and
// "ruby" reveals Japanese messages with inline ruby one character after the
// other, in a dark-blue outline, the speaker's name in colour and one word
// shaking; a click shows the whole message or starts the next, and a while
// after a message is fully shown the next one starts by itself. S saves the
// window's text state, L restores it (also in the middle of a reveal). A
// vertical pane at the right tells a narration in columns, an English
// caption word-wraps below it. The load results of the fonts show as text
// at the top left.
::textDemo <- {
    // Each message: the name's length in glyphs, the shaking word's first
    // glyph and length, the markup.
    messages = [
        [3, 12, 4, "ミオ「#{かんじ}漢字#の#{よ}読#み#{かた}方#を、ルビで示します。」\n一文字ずつ、ゆっくりと現れます。"],
        [0, 0, 0, "<CENTER>第一章　春の訪れ</CENTER>\n<I>Vaskel</I>の文字が、見出しの下に続きます。"],
        [3, 27, 5, "ミオ「行の終わりにかかる言葉は、読み仮名ごと次の行へ続きます。」#{さくらなみきのみち}桜並木の道#を歩く。"],
    ],
    index = -1,
    wait = 0,
    window = SQText("message-window"),
    fontLines = SQText("font-lines"),
    narration = SQText("narration"),
    caption = SQText("caption"),
    input = SQApp("text-input"),
    saveFile = SQFile("text-save"),
    saved = -1  // the message whose state was saved last
};

function textDemoStart(fontLines) {
    local d = ::textDemo;
    d.fontLines.setFont("latin");
    d.fontLines.setRubyFont("latin");
    d.fontLines.link("");
    d.fontLines.setField(600, 200, 0);
    d.fontLines.move(16.0, 12.0, 0, 0);
    d.fontLines.scale(0.6, 0.6, 0, 0);
    d.fontLines.setCenter(0.0, 0.0);
    local text = "";
    foreach (line in fontLines) text += line + "\n";
    d.fontLines.create(text);

    d.window.setFont("message");
    d.window.setRubyFont("ruby");
    d.window.link("");
    d.window.setField(1040, 180, 0);
    d.window.setRowSpace(18);
    d.window.setRubyMarginRate(0.2);
    d.window.move(120.0, 500.0, 0, 0);
    d.window.setShadow(15, 3, 1.0, 1.0);
    d.window.setShadowColor(-1, 0.05, 0.1, 0.45, 0, 0);

    d.narration.initialize(2);
    d.narration.setFont("message_v");
    d.narration.setRubyFont("ruby_v");
    d.narration.link("");
    d.narration.setField(200, 300, 0);
    d.narration.setRowSpace(12);
    d.narration.move(1040.0, 40.0, 0, 0);
    d.narration.create("#{はる}春#の#{かぜ}風#が、#{さくら}桜#の#{えだ}枝#をそっと揺らしていた。\n#{とお}遠#くで#{かね}鐘#が鳴る。");

    d.caption.initialize(1);
    d.caption.setFont("latin");
    d.caption.setRubyFont("latin");
    d.caption.link("");
    d.caption.setField(220, 160, 0);
    d.caption.move(1040.0, 360.0, 0, 0);
    d.caption.create("Spring wind stirs the cherry branches, while somewhere far away a bell rings.");
}

// A new message: its name in colour and its word shaking.
function textDemoShow(index) {
    local d = ::textDemo;
    local message = d.messages[index];
    d.index = index;
    d.wait = 0;
    d.window.create(message[3]);
    for (local k = 0; k < message[0]; k++) d.window.setCharacterColor(k, -1, 1.0, 0.6, 0.2, 0, 0);
    local swing = Vector3D();
    swing.y = 2.0;
    for (local k = message[1]; k < message[1] + message[2]; k++)
        d.window.shakeCharacter(k, swing, swing, 120, 0, 600000, 0);
}

// A click completes the message or starts the next; S and L save and
// restore the window's text state; otherwise the next message starts once
// the window has been still for two seconds.
function textDemoStep() {
    local d = ::textDemo;
    if (d.input.isKeyUp(0x1F) && d.saveFile.open(GetSavePathRoot() + "text-state.bin", 1, 0) == 0) {
        d.window.serialize("text-save");
        d.saved = d.index;
        d.saveFile.open(GetSavePathRoot() + "text-state.bin", 0, 0);
    }
    if (d.input.isKeyUp(0x26) && d.saved >= 0 && d.saveFile.isOpened()) {
        textDemoShow(d.saved);
        d.saveFile.seekStart(0);
        d.window.deserialize("text-save");
        return;
    }
    if (d.input.getMouseButtonStateL() == 1 && d.index >= 0) {
        if (d.window.isTyping()) d.window.pushAll();
        else textDemoShow((d.index + 1) % d.messages.len());
        return;
    }
    if (d.index >= 0 && d.window.isTyping()) return;
    if (d.index >= 0 && ++d.wait < 120) return;
    textDemoShow((d.index + 1) % d.messages.len());
}
