// A picture, and a line of text over it in an installed font.
local picture = SQSprite("picture");
picture.create("media/cg/title.png", -1, 0, 0, 0);

SQApp("app").loadSystemFont({name = "text", system_font_name = "DejaVu Sans", size = 24});
local line = SQText("line");
line.setFont("text");
line.setRubyFont("text");
line.setField(600, 40, 0);
line.setCenter(0.0, 0.0);
line.move(20.0, 20.0, 0, 0);  // its top-left corner, in screen pixels
line.create("Hello from my first game.");  // typed out letter by letter

// The start script runs one step a frame; it keeps the game running by
// suspending itself every frame (returning ends the game).
while (true) Suspend();
