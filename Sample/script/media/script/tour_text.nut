// Tour: text. A vertical narration with ruby, an English paragraph that
// wraps at word boundaries, a line set by the typesetter into a texture
// of its own and shown as a sprite, and the same words outlined and with a
// drop shadow.
::tourPages.append({
    caption = "Text: vertical with ruby, English word-wrap, outline and shadow (SQText); a typeset texture (SQApp.loadTextTexture)",

    function enter(o) {
        o.vertical <- SQText("text-vertical");
        o.vertical.initialize(2);
        o.vertical.setFont("message_v");
        o.vertical.setRubyFont("ruby_v");
        o.vertical.setField(200, 480, 0);
        o.vertical.setRowSpace(14);
        o.vertical.move(720.0, 110.0, 0, 0);
        o.vertical.create("#{はる}春#の#{かぜ}風#が#{さくら}桜#を#{ゆ}揺#らす。\n#{とお}遠#くで#{かね}鐘#が#{な}鳴#る。");
        o.vertical.pushAll();

        o.english <- makeText("text-english", "latin",
                              "Spring wind stirs the cherry branches, while somewhere far away a bell rings. " +
                              "The English layout breaks lines between words and keeps each word whole.",
                              80, 110, 520, 200);
        o.english.setShadow(10, 2, 0.8, 1.0);
        o.english.setShadowColor(-1, 0.0, 0.0, 0.0, 0, 0);

        o.outlined <- makeText("text-outlined", "message", "#{ふちど}縁取#りの#{もじ}文字#", 80, 360, 600, 120);
        o.outlined.setShadow(15, 3, 1.0, 1.0);
        o.outlined.setShadowColor(-1, 0.1, 0.2, 0.6, 0, 0);
        o.shadowed <- makeText("text-shadowed", "message", "#{かげ}影#のある#{もじ}文字#", 80, 470, 600, 120);
        o.shadowed.setShadow(10, 4, 0.7, 1.0);
        o.shadowed.setShadowColor(-1, 0.0, 0.0, 0.0, 0, 0);

        // The typesetter draws the line top to bottom into a texture named
        // after its file; a sprite shows that texture.
        local file = "media/text/tour_typeset.txt";
        local settings = {
            text_size = 32, ruby_size = 14, typing_type = 2,
            width = 96, height = 480, typing_area = {x = 24, y = 10, w = 96, h = 460},
            shadow_type = 15, shadow_offset = 3, shadow_color = {r = 0.1, g = 0.2, b = 0.6},
        };
        if (SQApp("tour-typeset").loadTextTexture("IPAゴシック", settings, file)) {
            o.typeset <- SQSprite("text-typeset");
            o.typeset.create(file, -1, 0, 0, 0);
            o.typeset.setCenter(0.0, 0.0);
            o.typeset.move(600.0, 100.0, 0, 0);
        }
    }
});
