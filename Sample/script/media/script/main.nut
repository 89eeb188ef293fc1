// The sample game's start script: it notes its start in a file of the save
// folder, reads the note back, and then runs one step per frame.
local note = SQFile("note");
if (note.open(GetSavePathRoot() + "sample.dat", 1, 0) == 0) {
    note.writeString("started", 1);
    note.writeInteger(GetScreenWidth());
    note.open(GetSavePathRoot() + "sample.dat", 0, 0);
    note.readString(0);
    note.readInteger();
}
note = null;

while (true) {
    Suspend();
}
