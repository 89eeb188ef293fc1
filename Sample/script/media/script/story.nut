// The story: a snowy evening at a small station, a girl called Mio, one
// question with two answers, and a walk down to the river.
//
// Each line of the script below is a table:
//   who     the speaker's name (none for narration)
//   ja, en  the line in Japanese (markup: #{reading}kanji# is ruby) and in English
//   face    Mio's expression from this line on ("calm", "smile", "surprised")
//   bg      the background from this line on: "station" or "river" (with a transition)
//   voice   the line is spoken (the music ducks under it)
//   chime   the station's chime rings as the line starts
//   when    shown only after that answer of the question (0 or 1)
//   choice  the question's two answers, each [ja, en]
//   end     the last line: a click goes back to the title
::storyLines <- [
    {bg = "station",
     ja = "#{ゆき}雪#が#{ふ}降#りはじめた#{ゆうがた}夕方#。\n#{ちい}小#さな#{えき}駅#のホームで、#{ぼく}僕#は#{でんしゃ}電車#を#{ま}待#っていた。",
     en = "Snow began to fall that evening.\nI was waiting for the train on the platform of a small station."},
    {who = "ミオ", face = "calm",
     ja = "「……あれ？　こんな#{じかん}時間#に、お#{きゃく}客#さん？」",
     en = "\"...Oh? A passenger, at this hour?\""},
    {ja = "ベンチの#{はし}端#に、#{あか}赤#いマフラーの#{おんな}女#の#{こ}子#が#{すわ}座#っていた。",
     en = "At the end of the bench sat a girl in a red scarf."},
    {who = "ミオ", face = "smile", voice = true,
     ja = "「ようこそ、#{ゆき}雪#あかりの#{えき}駅#へ。……#{き}聞#いて。\n　わたしが#{はな}話#すと、#{おんがく}音楽#が#{すこ}少#し#{とお}遠#くなるの。」",
     en = "\"Welcome to Snowlight Station. ...Listen.\nWhen I speak, the music steps back a little.\""},
    {who = "ミオ", face = "calm",
     ja = "「#{つぎ}次#の#{でんしゃ}電車#まで、まだ#{さんじゅっぷん}三十分#あるよ。どうする？」",
     en = "\"The next train is still thirty minutes away. What will you do?\""},
    {choice = [["「#{いっしょ}一緒#に#{ま}待#とう」", "\"Let's wait together.\""],
               ["「#{かわ}川#まで#{ある}歩#こう」", "\"Let's walk to the river.\""]]},
    {when = 0, who = "ミオ", face = "smile",
     ja = "「うん。じゃあ、#{ゆき}雪#を#{かぞ}数#えながら#{ま}待#とうか。」",
     en = "\"Okay. Then let's wait, counting the snowflakes.\""},
    {when = 0, bg = "river", chime = true,
     ja = "けれど#{でんしゃ}電車#は#{おく}遅#れて、#{ぼく}僕#たちは#{けっきょく}結局#、#{かわ}川#べりまで#{ある}歩#いた。",
     en = "But the train ran late, and in the end we walked down to the river anyway."},
    {when = 1, who = "ミオ", face = "surprised",
     ja = "「え、#{いま}今#から？　……ふふ、いいよ。#{はし}橋#の#{うえ}上#は、きっときれい。」",
     en = "\"What, now? ...Heh, all right. The bridge must be lovely.\""},
    {when = 1, bg = "river", chime = true,
     ja = "#{ふたり}二人#で、#{かわぞ}川沿#いの#{みち}道#をゆっくり#{ある}歩#いた。",
     en = "The two of us walked slowly along the river road."},
    {who = "ミオ", face = "calm",
     ja = "「ほら、#{はし}橋#の#{あか}灯#りが#{みず}水#に#{うつ}映#ってる。」",
     en = "\"Look, the lights of the bridge are shining on the water.\""},
    {who = "ミオ", face = "smile",
     ja = "「また、この#{えき}駅#で#{あ}会#えるといいね。」",
     en = "\"I hope we meet at this station again.\""},
    {end = true, ja = "<CENTER>― おわり ―</CENTER>", en = "<CENTER>- The End -</CENTER>"},
];

::storyBackgrounds <- {station = "media/cg/bg_station.png", river = "media/cg/bg_river.png"};
::storyFaces <- ["calm", "smile", "surprised"];

// Characters typed a second: a comfortable reading pace in each language.
::storyTypingPace <- {ja = 35, en = 60};

// The typing speed (0..1) of a text that shows perSecond characters a
// second. Each character starts 48 typing steps after the one before it;
// the speed s sets the steps per 1/60 s between the text's slowest (5.3125)
// and fastest (212.5) rates as (1 - s)^4 x (fastest - slowest) + slowest.
function typingSpeedFor(perSecond) {
    local slowest = 5.3125, fastest = 212.5;
    local steps = perSecond * 48.0 / 60.0;
    return 1.0 - pow((steps - slowest) / (fastest - slowest), 0.25);
}

// Sounds of the story: Mio's voice line and the station's chime.
::storyVoice <- SQSound("story-voice");
if (::storyVoice.create("media/voice/welcome.opus") == 0) {
    ::storyVoice.addSoundGroup("voice", 1, 1.0);
    ::storyVoice.addSoundGroup("bgm", 2, 1.0);  // above the tune in "bgm": the tune ducks
}
::storyChime <- SQSound("story-chime");
if (::storyChime.load("media/sound/chime.flac") == 0) ::storyChime.addSoundGroup("se", 1, 1.0);

// The background and expression in force at a line, from the lines before
// it on the path of the answer given.
function storySceneAt(index, answer) {
    local scene = {bg = "station", face = null};
    for (local i = 0; i <= index; ++i) {
        local line = ::storyLines[i];
        if ("when" in line && line.when != answer) continue;
        if ("bg" in line) scene.bg = line.bg;
        if ("face" in line) scene.face = line.face;
    }
    return scene;
}

::pages.story <- {
    objects = {},
    index = -1,      // the line shown
    answer = -1,     // the answer to the question, -1 before it
    background = "",
    face = null,
    fadingFace = null,  // the face whose fade the others wait for, else null
    choices = [],
    choiceFocus = null,  // the keyboard's and the pad's highlight over the answers
    waitFrames = 0,      // frames since the line was fully shown

    function enter(argument) {
        local o = objects;
        o.background <- SQSprite("story-background");
        o.background.setPriority(-100);
        o.nextBackground <- null;
        foreach (face in ::storyFaces) {
            local sprite = SQSprite("story-mio-" + face);
            sprite.create("media/cg/mio_" + face + ".png", -1, 0, 0, 0);
            sprite.setCenter(0.0, 0.0);
            sprite.move(420.0, 80.0, 0, 0);
            sprite.setPriority(-50);
            sprite.fade(0.0, 0, 0);
            sprite.setErase(1);
            o["mio-" + face] <- sprite;
        }
        // The window comes in while the title fades out; the first line
        // waits for it (see step).
        o.window <- makePanel("story-window", 80, 516, 1120, 184, [0.05, 0.07, 0.18], 0.0);
        o.window.fade(0.86, ::PAGE_FADE_MS, 0);
        o.plate <- makePanel("story-plate", 104, 484, 200, 40, [0.55, 0.22, 0.28], 0.92);
        o.plate.setErase(1);
        o.message <- SQText("story-message");
        o.cursor <- makeText("story-cursor", "small", "▼", 1160, 668, 40, 30);
        o.cursor.fade(0.0, 0, 0);
        foreach (item in [o.window, o.plate, o.message, o.cursor]) item.setPriority(5);
        choices = [];
        choiceFocus = null;
        index = -1;
        answer = -1;
        background = "";
        face = null;
        fadingFace = null;
        setLanguage();
        startMusic();
        // Continue: the station behind the menu until a save is loaded.
        showBackground("station", false);
        if (argument == "load") openSaveMenu(true, null);
    }

    // The message text and the name plate in the layout and font of the
    // chosen language.
    function setLanguage() {
        local english = ::settings.english;
        local m = objects.message;
        m.initialize(english ? 1 : 0);
        m.setFont(english ? "latin" : "message");
        m.setRubyFont(english ? "latin" : "ruby");
        m.setField(1060, 150, 0);
        m.setRowSpace(english ? 10 : 26);
        m.setRubyMarginRate(0.2);
        m.setRubyOffset(-10);  // the readings sit just above their kanji
        m.move(120.0, 560.0, 0, 0);
        m.setShadow(15, 2, 0.9, 1.0);
        m.setShadowColor(-1, 0.02, 0.03, 0.12, 0, 0);
        m.setTypingSpeed(typingSpeedFor(english ? ::storyTypingPace.en : ::storyTypingPace.ja));
        m.setPriority(6);
        objects.name <- english ? makeText("story-name", "latin", "", 124, 492, 200, 40)
                                : makeText("story-name", "message", "", 124, 488, 200, 40);
        objects.name.setPriority(5);
        if (index >= 0) showLine(index);
    }

    function lineText(line) { return ::settings.english ? line.en : line.ja; }

    // Shows Mio with an expression (null: not at all). A new expression
    // fades in over the old one, which stays whole beneath it until the new
    // one is (see settleFaces): the background never shows through her.
    function showFace(next, durationMs) {
        if (next == face) return;
        if (next == null) {
            objects["mio-" + face].fade(0.0, durationMs, 0);
            fadingFace = face;
        } else {
            foreach (name in ::storyFaces) objects["mio-" + name].setPriority(name == next ? -50 : -51);
            local sprite = objects["mio-" + next];
            sprite.setErase(0);
            sprite.fade(1.0, durationMs, 0);
            fadingFace = next;
        }
        face = next;
    }

    // Once the face that fades is done, every face but the one shown is
    // put away.
    function settleFaces() {
        if (fadingFace == null || objects["mio-" + fadingFace].isFading()) return;
        foreach (name in ::storyFaces) {
            if (name == face) continue;
            local sprite = objects["mio-" + name];
            sprite.fade(0.0, 0, 0);
            sprite.setErase(1);
        }
        fadingFace = null;
    }

    // Puts up a background at once, or brings it in over the old one
    // through a soft wipe.
    function showBackground(name, withTransition) {
        if (name == background) return;
        background = name;
        local o = objects;
        if (!withTransition) {
            o.background.create(::storyBackgrounds[name], -1, 0, 0, 0);
            return;
        }
        local next = SQSprite("story-background-next");
        next.create(::storyBackgrounds[name], -1, 0, 0, 0);
        next.setPriority(-99);
        next.transition(0.0, 1.0, 0.3, "media/cg/rule_wipe.png", 1500, 0);
        o.nextBackground = next;
    }

    // Shows line i: its scene, its name plate and its text, typed out.
    function showLine(i) {
        index = i;
        waitFrames = 0;
        local line = ::storyLines[i];
        local o = objects;
        local scene = storySceneAt(i, answer);
        showBackground(scene.bg, "bg" in line && i > 0);
        showFace(scene.face, 300);
        if ("chime" in line) ::storyChime.play();
        if ("voice" in line) ::storyVoice.play();
        o.cursor.fade(0.0, 0, 0);
        if ("choice" in line) {
            // The question stays in the window while the answers are up.
            showText(::storyLines[i - 1]);
            o.message.pushAll();
            showChoices(line.choice);
            return;
        }
        showText(line);
    }

    // A line's speaker on the name plate and its text in the window, typed.
    function showText(line) {
        local o = objects;
        local speaker = "who" in line ? line.who : "";
        o.plate.setErase(speaker == "" ? 1 : 0);
        o.name.create(::settings.english && speaker == "ミオ" ? "Mio" : speaker);
        o.name.pushAll();
        o.message.create(lineText(line));
    }

    // The answers, in a column left of Mio, clear of her face. Up and Down
    // (or the pad) move a highlight over them, Enter (or the pad's A) takes it.
    function showChoices(answers) {
        choices = [];
        local column = [];
        foreach (k, pair in answers) {
            local label = ::settings.english ? pair[1] : pair[0];
            local button = Button("story-choice-" + k, ::settings.english ? "latin" : "message", label, 60,
                                  200 + k * 90, 420, 64, 20);
            button.tag = k;
            choices.append(button);
            column.append([button]);
        }
        choiceFocus = ButtonFocus(column);
        objects.choices <- choices;
    }

    // The next line after the current one, skipping the other answer's lines.
    function nextLine() {
        for (local i = index + 1; i < ::storyLines.len(); ++i) {
            local line = ::storyLines[i];
            if (!("when" in line) || line.when == answer) return i;
        }
        return -1;
    }

    function answerChoice(k) {
        answer = k;
        choices = [];
        choiceFocus = null;
        objects.choices <- [];
        showLine(nextLine());
    }

    function step() {
        local o = objects;
        if (o.nextBackground != null && !o.nextBackground.isTransitioning()) {
            // The new background is in: it takes the old one's place.
            o.background.create(::storyBackgrounds[background], -1, 0, 0, 0);
            o.nextBackground = null;
        }
        settleFaces();
        if (saveMenuStep()) return;
        if (index < 0) {
            // The first line starts once the window is in and the title gone.
            if (!o.window.isFading()) showLine(0);
            return;
        }
        // A right click, Escape or the pad's Start or B opens the save menu.
        if (::input.rightClick || ::input.back) {
            openSaveMenu(false, null);
            return;
        }
        if (choices.len() > 0) {
            local taken = choiceFocus.step();
            foreach (button in choices)
                if (button.step() && taken == null) taken = button;
            if (taken != null) answerChoice(taken.tag);
            return;
        }
        local typing = o.message.isTyping() != 0;
        if (!typing && ++waitFrames == 10) o.cursor.fade(1.0, 300, 0);
        // A click, Enter, Space or the pad's A goes on.
        if (!(::input.click && !::input.used) && !::input.accept) return;
        if (typing) {
            o.message.pushAll();
        } else if ("end" in ::storyLines[index]) {
            goToPage("title", null);
        } else {
            showLine(nextLine());
        }
    }

    function leave() {
        closeSaveMenu();
        choices = [];
        choiceFocus = null;
    }

    function debugLines() {
        return [format("line %d  answer %d  background %s  face %s", index, answer, background,
                       face == null ? "-" : face)];
    }
};
