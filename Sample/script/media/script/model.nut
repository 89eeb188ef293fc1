// The sample's figure ------------------------------------------------------
// Loaded from the model file that modelgen writes. 3D rendering is off, so
// the figure is not drawn: a debug line names its mesh, the mesh's
// materials and the bones under its body.
::figure <- SQModelCharacter("figure");  // its face and voice: character.nut
::figureBone <- SQBone("figure-bone");
::figureLine <- "model: not loaded";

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
if (::figure.loadModel("media/model/figure.bin") == 0) ::figureLine = describeFigure();

::figureDebug <- SQDes("figure-debug");

function modelStep() {
    ::figureDebug.drawDebugString(16, GetScreenHeight() - 40, 0.6, 0.9, 0.7, ::figureLine);
}
