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
    choices = [],
    waitFrames = 0,  // frames since the line was fully shown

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
        o.window <- makePanel("story-window", 80, 516, 1120, 184, [0.05, 0.07, 0.18], 0.86);
        o.plate <- makePanel("story-plate", 104, 484, 200, 40, [0.55, 0.22, 0.28], 0.92);
        o.name <- makeText("story-name", "message", "", 124, 488, 200, 40);
        o.message <- SQText("story-message");
        o.cursor <- makeText("story-cursor", "small", "▼", 1160, 668, 40, 30);
        o.cursor.fade(0.0, 0, 0);
        foreach (item in [o.window, o.plate, o.name, o.message, o.cursor]) item.setPriority(5);
        choices = [];
        index = -1;
        answer = -1;
        background = "";
        face = null;
        setLanguage();
        startMusic();
        if (argument == "load") {
            // Continue: the station behind the menu until a save is loaded.
            showBackground("station", false);
            o.plate.setErase(1);
            openSaveMenu(true);
        } else {
            showLine(0);
        }
    }

    // The message text in the layout of the chosen language.
    function setLanguage() {
        local m = objects.message;
        m.initialize(::settings.english ? 1 : 0);
        m.setFont(::settings.english ? "latin" : "message");
        m.setRubyFont(::settings.english ? "latin" : "ruby");
        m.setField(1060, 150, 0);
        m.setRowSpace(::settings.english ? 10 : 26);
        m.setRubyMarginRate(0.2);
        m.setRubyOffset(-10);  // the readings sit just above their kanji
        m.move(120.0, 560.0, 0, 0);
        m.setShadow(15, 2, 0.9, 1.0);
        m.setShadowColor(-1, 0.02, 0.03, 0.12, 0, 0);
        m.setPriority(6);
        if (index >= 0) showLine(index);
    }

    function lineText(line) { return ::settings.english ? line.en : line.ja; }

    // Shows Mio with an expression (null: not at all), cross-fading.
    function showFace(next, durationMs) {
        if (next == face) return;
        if (face != null) objects["mio-" + face].fade(0.0, durationMs, 0);
        if (next != null) {
            local sprite = objects["mio-" + next];
            sprite.setErase(0);
            sprite.fade(1.0, durationMs, 0);
        }
        face = next;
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
            o.plate.setErase(1);
            o.name.create("");
            o.message.create("");
            showChoices(line.choice);
            return;
        }
        local speaker = "who" in line ? line.who : "";
        o.plate.setErase(speaker == "" ? 1 : 0);
        o.name.create(::settings.english && speaker == "ミオ" ? "Mio" : speaker);
        o.name.pushAll();
        o.message.create(lineText(line));
    }

    function showChoices(answers) {
        choices = [];
        foreach (k, pair in answers) {
            local label = ::settings.english ? pair[1] : pair[0];
            local button = Button("story-choice-" + k, ::settings.english ? "latin" : "message", label, 340,
                                  220 + k * 90, 600, 64, 20);
            button.tag = k;
            choices.append(button);
        }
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
        if (saveMenuStep()) return;
        if (::input.rightClick) {
            openSaveMenu(false);
            return;
        }
        if (choices.len() > 0) {
            foreach (button in choices)
                if (button.step()) {
                    answerChoice(button.tag);
                    return;
                }
            return;
        }
        local typing = o.message.isTyping() != 0;
        if (!typing && ++waitFrames == 10) o.cursor.fade(1.0, 300, 0);
        if (!::input.click || ::input.used) return;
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
    }

    function debugLines() {
        return [format("line %d  answer %d  background %s  face %s", index, answer, background,
                       face == null ? "-" : face)];
    }
};
