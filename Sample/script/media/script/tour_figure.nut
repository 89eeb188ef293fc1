// Tour: 3D without 3D rendering. This executable draws no 3D, but lines
// draw in the 2D list: a camera looks at the figure model, whose bones are
// read back every frame while it plays its idle and wave motions, and a
// line joins each bone to its parent. Beside it a pendulum and a few
// petals live in a physics world; squares mark where the bodies are.
::tourPages.append({
    caption = "3D off: the figure's bones as lines (SQModelCharacter, SQBone, SQLine, SQCamera); physics (SQRigidBody)",

    function enter(o) {
        o.camera <- SQCamera("figure-camera");
        o.camera.create(45.0, 1280.0 / 720.0, 1.0, 5000.0);
        o.camera.setSceneCamera();

        o.figure <- SQModelCharacter("figure");
        o.bones <- {};
        o.lines <- [];
        if (o.figure.loadModel("media/model/figure.bin") == 0) {
            o.figure.loadMotion("media/model/idle.bin");
            o.figure.loadMotion("media/model/wave.bin");
            o.figure.addMotion("idle", -1);
            o.figure.addMotion("wave", -1);
            o.figure.addMotion("LOOP", -1);
            foreach (i, pair in ::figureBonePairs) {
                foreach (name in pair)
                    if (!(name in o.bones)) {
                        local bone = SQBone("figure-bone-" + name);
                        if (bone.create("figure", name) == 0) o.bones[name] <- bone;
                    }
                local line = SQLine("figure-line-" + i);
                line.create(6);
                line.setColor(-1, 1.0, 0.9, 0.5, 0, 0);
                o.lines.append(line);
            }
        }
        // A line seen through the camera, which flies a curve: its far end
        // lies deep in the scene and is drawn thinner.
        o.depth <- SQLine("figure-depth");
        o.depth.create(6);
        o.depth.setCamera("figure-camera", 600.0, 0.0);
        o.depth.move3D(0, -250.0, -120.0, 0.0, 0, 0);
        o.depth.move3D(1, 250.0, 120.0, 2500.0, 0, 0);
        o.depth.setColor(-1, 0.6, 1.0, 0.6, 0, 0);
        flyCamera(o.camera);
        figurePhysicsEnter(o);
    }

    function step(o) {
        if (!o.camera.isMoving()) flyCamera(o.camera);
        // Both ends of each line on the positions of its two bones, seen
        // from the front: model units are 150 pixels, y up.
        foreach (i, pair in ::figureBonePairs) {
            if (!(pair[0] in o.bones) || !(pair[1] in o.bones)) continue;
            foreach (end, name in pair) {
                o.bones[name].getPosition();
                o.lines[i].move(end, 360.0 + ::SQMATH_RET_1 * 150.0, 520.0 - ::SQMATH_RET_2 * 150.0, 0, 0);
            }
        }
        figurePhysicsStep(o);
    }

    function debugLines(o) {
        return [format("figure motion time %.0f ms", o.figure.getLayerActiveMotionFrameTime(0))];
    }
});

// The camera's flight: out and back along a curve in six seconds.
function flyCamera(camera) {
    camera.resetBezier();
    foreach (p in [[0.0, 0.0, -600.0], [400.0, 200.0, -400.0], [-400.0, 100.0, -200.0], [0.0, 0.0, -600.0]])
        camera.setBezier3D(p[0], p[1], p[2]);
    camera.beginBezier(6000, 0);
}

// Parent and child bone of each line.
::figureBonePairs <- [["root", "body"], ["body", "head"], ["body", "arm_L"], ["body", "arm_R"]];

// The physics world lives as long as the game; the bodies come and go with the page.
SQApp("physics-world").createPhysicsWorld(1);
::physicsWorld <- SQPhysics("physics-world-handle");
::physicsWorld.init(1);

function physicsVector(x, y, z) { return {x = x, y = y, z = z}; }

function figurePhysicsEnter(o) {
    o.ground <- SQRigidBody("physics-floor");
    o.ground.createPlane(physicsVector(0, 0, 0), physicsVector(0, 1, 0), 1);
    o.ground.setRestitutionCoefficient(0.6);
    o.pivot <- physicsVector(6.0, 9.0, 0.0);
    o.hook <- SQRigidBody("pendulum-hook");
    o.hook.createBox(0.0, o.pivot, physicsVector(0.4, 0.4, 0.4), 1);
    o.bob <- SQRigidBody("pendulum-bob");
    o.bob.createSphere(1.0, physicsVector(8.5, 6.0, 0.0), 0.3, 1);
    o.bob.setLinearDamping(0.02);
    o.bob.attachWithBallJoint("string", "pendulum-hook", o.pivot, 1);
    o.petals <- [];
    o.marks <- [];
    foreach (i, start in [[1.0, 8.0], [2.2, 10.0], [3.4, 7.0], [4.6, 11.0]]) {
        local petal = SQRigidBody("petal-" + i);
        petal.createSphere(0.05, physicsVector(start[0], start[1], 0.0), 0.15, 1);
        petal.setRestitutionCoefficient(0.7);
        petal.setLinearDamping(0.3);
        petal.setAngularFactor(0.0, 0.0, 0.0);
        petal.setLinearFactor(1.0, 1.0, 0.0);  // stays in the picture's plane
        o.petals.append(petal);
        o.marks.append(physicsMark("physics-petal-" + i, 10, [1.0, 0.6, 0.8]));
    }
    o.hookMark <- physicsMark("physics-hook", 12, [0.6, 0.6, 0.6]);
    o.bobMark <- physicsMark("physics-bob", 22, [1.0, 0.8, 0.3]);
    o.beads <- [];
    for (local k = 1; k < 8; k++) o.beads.append(physicsMark("physics-bead-" + k, 4, [0.8, 0.8, 0.8]));
    o.physicsHint <- makeText("physics-hint", "small", "Click: a push for the pendulum", 760, 620, 400, 30);
}

// A square of a colour; half is its half width, to centre it.
function physicsMark(name, size, colour) {
    return {sprite = makePanel(name, 0, 0, size, size, colour, 1.0), half = size * 0.5};
}

// World units to screen pixels: the floor lies near the footer.
function physicsPlace(mark, x, y) {
    local unit = 720.0 / 16.0;
    mark.sprite.move(640.0 + x * unit - mark.half, 650.0 - y * unit - mark.half, 0, 0);
}

function figurePhysicsStep(o) {
    if (::input.click && !::input.used) {
        o.bob.getLinearVelocity();
        o.bob.setLinearVelocity(physicsVector(::SQMATH_RET_1 + 4.0, ::SQMATH_RET_2, 0.0));
    }
    o.bob.getPosition();
    local bobX = ::SQMATH_RET_1, bobY = ::SQMATH_RET_2;
    foreach (k, bead in o.beads) {
        local t = (k + 1) / 8.0;
        physicsPlace(bead, o.pivot.x + (bobX - o.pivot.x) * t, o.pivot.y + (bobY - o.pivot.y) * t);
    }
    physicsPlace(o.hookMark, o.pivot.x, o.pivot.y);
    physicsPlace(o.bobMark, bobX, bobY);
    foreach (i, petal in o.petals) {
        petal.getPosition();
        physicsPlace(o.marks[i], ::SQMATH_RET_1, ::SQMATH_RET_2);
    }
}
