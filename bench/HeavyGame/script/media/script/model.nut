// The sample's figure ------------------------------------------------------
// Loaded from the model file that modelgen writes, with its motions "idle"
// and "wave" queued in a loop. 3D rendering is off, so the figure's mesh is
// not drawn: each frame its bones are read back and one 3D line per bone
// pair is laid over them, seen through the stage camera, so the skeleton
// moves. A debug line names the mesh and its materials and shows the motion
// playing and its time; M stops and restarts all motion.
::figure <- SQModelCharacter("figure");  // its face and voice: character.nut
::figureBone <- SQBone("figure-bone");
::figureLine <- "model: not loaded";
::figureInput <- SQApp("figure-input");
::figureStopped <- 0;

function describeFigure() {
    local mesh = ::figure.getMeshName("", 0);
    local line = "model " + mesh + ":";
    for (local i = 0; i < ::figure.getMaterialNum("", mesh); ++i)
        line += " " + ::figure.getMaterialName("", mesh, i);
    if (::figureBone.create("figure", "body") == 0) {
        line += " / body >";
        for (local i = 0; i < ::figureBone.getChildNum(); ++i) line += " " + ::figureBone.getChildName(i);
    }
    return line;
}

// Parent and child bone of each line; model units are drawn 150 times larger.
::figureBonePairs <- [["root", "body"], ["body", "head"], ["body", "arm_L"], ["body", "arm_R"]];
::figureScale <- 150.0;
::figureBones <- {};
::figureLines <- [];

function makeFigureSkeleton() {
    foreach (pair in ::figureBonePairs)
        foreach (name in pair)
            if (!(name in ::figureBones)) {
                local bone = SQBone("figure-bone-" + name);
                if (bone.create("figure", name) == 0) ::figureBones[name] <- bone;
            }
    foreach (i, pair in ::figureBonePairs) {
        local line = SQLine("figure-line-" + i);
        line.create(6);
        line.setCamera("stage-camera", 600.0, 0.0);
        line.setColor(-1, 1.0, 0.9, 0.5, 0, 0);
        ::figureLines.append(line);
    }
}

if (::figure.loadModel("media/model/figure.bin") == 0) {
    ::figureLine = describeFigure();
    ::figure.loadMotion("media/model/idle.bin");
    ::figure.loadMotion("media/model/wave.bin");
    ::figure.addMotion("idle", -1);
    ::figure.addMotion("wave", -1);
    ::figure.addMotion("LOOP", -1);
    makeFigureSkeleton();
}

::figureDebug <- SQDes("figure-debug");

// Puts both ends of each line on the world positions of its two bones.
function moveFigureSkeleton() {
    foreach (i, pair in ::figureBonePairs) {
        if (!(pair[0] in ::figureBones) || !(pair[1] in ::figureBones)) continue;
        foreach (end, name in pair) {
            ::figureBones[name].getPosition();
            ::figureLines[i].move3D(end, SQMATH_RET_1 * ::figureScale, SQMATH_RET_2 * ::figureScale - 150.0,
                                    SQMATH_RET_3 * ::figureScale, 0, 0);
        }
    }
}

function modelStep() {
    if (::figureInput.isKeyUp(0x32)) {
        ::figureStopped = 1 - ::figureStopped;
        ::figure.setStopAllMotion(::figureStopped);
    }
    moveFigureSkeleton();
    local motion = ["idle", "wave"][(::figure.getLayerActiveMotionIndex(0) + 1) % 2];
    ::figureDebug.drawDebugString(16, GetScreenHeight() - 60, 0.6, 0.9, 0.7,
                                  format("motion %s %.0f ms%s", motion, ::figure.getLayerActiveMotionFrameTime(0),
                                         ::figureStopped ? " (stopped: M)" : ""));
    ::figureDebug.drawDebugString(16, GetScreenHeight() - 40, 0.6, 0.9, 0.7, ::figureLine);
}
