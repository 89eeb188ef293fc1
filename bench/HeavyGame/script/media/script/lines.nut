// The title's lines -------------------------------------------------------
// A gold underline below the title that fades in and turns white; a line
// whose ends ride two invisible 3D nodes sweeping across the screen on
// splines; and a line seen through the stage camera (stage3d.nut), its far
// end thinner with depth. sweepLinesStep runs once a frame.
{
    local w = GetScreenWidth() * 1.0;
    local h = GetScreenHeight() * 1.0;

    ::titleUnderline <- SQLine("title-underline");
    ::titleUnderline.create(4);
    ::titleUnderline.move(0, w * 0.3, h * 0.32, 0, 0);
    ::titleUnderline.move(1, w * 0.7, h * 0.32, 0, 0);
    ::titleUnderline.setColor(-1, 1.0, 0.8, 0.25, 0, 0);
    ::titleUnderline.setColor(-1, 1.0, 1.0, 1.0, 3000, 0);
    foreach (end in [0, 1]) {
        ::titleUnderline.fade(end, 0.0, 0, 0);
        ::titleUnderline.fade(end, 1.0, 1500, 0);
    }

    ::sweepNodes <- [SQNull3D("sweep-a"), SQNull3D("sweep-b")];
    ::sweepLine <- SQLine("sweep-line");
    ::sweepLine.create(1);
    ::sweepLine.setColor(0, 0.4, 0.8, 1.0, 0, 0);
    ::sweepLine.setColor(1, 1.0, 0.4, 0.8, 0, 0);
    foreach (node in ::sweepNodes) node.create();
    // A linked end's position is its offset from the node in the line's
    // pixels (a node has no size to centre on): 0, 0 puts it on the node.
    ::sweepLine.link(0, "sweep-a");
    ::sweepLine.link(1, "sweep-b");
    ::sweepLine.move(0, 0.0, 0.0, 0, 0);
    ::sweepLine.move(1, 0.0, 0.0, 0, 0);

    ::depthLine <- SQLine("depth-line");
    ::depthLine.create(6);
    ::depthLine.setCamera("stage-camera", 600.0, 0.0);
    ::depthLine.move3D(0, -250.0, -120.0, 0.0, 0, 0);
    ::depthLine.move3D(1, 250.0, 120.0, 2500.0, 0, 0);
    ::depthLine.setColor(-1, 0.6, 1.0, 0.6, 0, 0);
}

// Each node runs a spline across the screen and back; node positions are
// centred on the screen, y up.
function sweepNode(node, from, to) {
    node.resetSpline();
    node.setSpline(from[0], from[1], 0.0, 0, 0.0);
    node.setSpline(to[0], to[1], 0.0, 2000, 0.0);
    node.setSpline(from[0], from[1], 0.0, 4000, 0.0);
    node.beginSpline(4000, 0);
}

function sweepLinesStep() {
    local w = GetScreenWidth() * 1.0;
    local h = GetScreenHeight() * 1.0;
    if (!::sweepNodes[0].isMoving()) sweepNode(::sweepNodes[0], [w * -0.4, h * -0.1], [w * 0.4, h * 0.0]);
    if (!::sweepNodes[1].isMoving()) sweepNode(::sweepNodes[1], [w * -0.3, h * -0.3], [w * 0.3, h * -0.4]);
}
