// The title's vertical caption -------------------------------------------
// A line of text with ruby, set top to bottom by the typesetter from a text
// file of this archive into a texture of its own, with a blue outline; a
// sprite shows it down the left edge of the screen.
{
    local caption = "media/text/title_caption.txt";
    local settings = {
        text_size = 32, ruby_size = 14, typing_type = 2,
        width = 96, height = GetScreenHeight(), typing_area = {x = 24, y = 196, w = 96, h = 500},
        shadow_type = 15, shadow_offset = 3, shadow_color = {r = 0.1, g = 0.2, b = 0.6},
    };
    if (SQApp("typeset").loadTextTexture("IPAゴシック", settings, caption)) {
        ::titleCaption <- SQSprite("title-caption");
        ::titleCaption.create(caption, -1, 0, 0, 0);
        ::titleCaption.setPriority(-75);
    }
}
