// The title page's message window: an SQText in the fonts "message" and
// "ruby" reveals Japanese messages with inline ruby one character after the
// other; a while after a message is fully shown, the next one starts. The
// load results of the fonts show as text at the top left.
::textDemo <- {
    messages = [
        "「#{かんじ}漢字#の#{よ}読#み#{かた}方#を、ルビで示します。」\n一文字ずつ、ゆっくりと現れます。",
        "<CENTER>第一章　春の訪れ</CENTER>\n<I>Vaskel</I>の文字が、見出しの下に続きます。",
        "行の終わりにかかる言葉は、読み仮名ごと次の行へ続きます。#{さくらなみきのみち}桜並木の道#を歩く。",
    ],
    index = -1,
    wait = 0,
    window = SQText("message-window"),
    fontLines = SQText("font-lines")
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
}

// Starts the next message once the window has been still for two seconds.
function textDemoStep() {
    local d = ::textDemo;
    if (d.index >= 0 && d.window.isTyping()) return;
    if (d.index >= 0 && ++d.wait < 120) return;
    d.wait = 0;
    d.index = (d.index + 1) % d.messages.len();
    d.window.create(d.messages[d.index]);
}
