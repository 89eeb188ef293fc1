// The sample game's start script: it runs one step per frame.
while (true) {
    Suspend();
}
