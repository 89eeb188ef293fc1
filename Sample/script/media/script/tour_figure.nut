// Tour: 3D without 3D rendering. This executable draws no 3D, but lines
// draw in the 2D list. On the left the figure model plays its idle and wave
// motions; its bones are read back every frame and drawn as a stick
// figure: lines between the bones, the arms along their bones' axes, the
// head a ring on the head bone. In the middle a box on a floor, made of
// lines, seen through a camera that flies around it, drawn into a framed
// render target. On the right a pendulum and a few petals live in a
// physics world.
::tourPages.append({
    caption = "3D off: bones as lines (SQModelCharacter, SQBone, SQLine), a camera's view (SQCamera), physics (SQRigidBody)",

    function enter(o) {
        figureEnter(o);
        figureViewEnter(o);
        figurePhysicsEnter(o);
    }

    function step(o) {
        figureStep(o);
        if (!o.camera.isMoving()) flyCamera(o.camera);
        figurePhysicsStep(o);
    }

    function debugLines(o) {
        return [format("figure motion time %.0f ms", o.figure.getLayerActiveMotionFrameTime(0))];
    }
});

// A line of a thickness and a colour.
function figureLine(name, thickness, colour) {
    local line = SQLine(name);
    line.create(thickness);
    line.setColor(-1, colour[0], colour[1], colour[2], 0, 0);
    return line;
}

// A picture placed by its middle: a sprite's position is its top-left
// corner, so the half of its size is kept to subtract.
function figurePicture(name, file, scale) {
    local sprite = SQSprite(name);
    sprite.create(file, -1, 0, 0, 0);
    sprite.setCenter(0.5, 0.5);  // scaled and turned about its middle
    sprite.scale(scale, scale, 0, 0);
    sprite.getSize();
    return {sprite = sprite, halfWidth = ::SQMATH_RET_1 * 0.5, halfHeight = ::SQMATH_RET_2 * 0.5};
}

function placePicture(picture, x, y) {
    picture.sprite.move(x - picture.halfWidth, y - picture.halfHeight, 0, 0);
}

// The stick figure ---------------------------------------------------------
// Model units to screen pixels: the figure's root (between its feet) stands
// at (230, 590), one unit is 130 pixels, y up.
::figureColour <- [1.0, 0.88, 0.55];

function figureScreen(x, y) { return [230.0 + x * 130.0, 590.0 - y * 130.0]; }

function figureEnter(o) {
    o.figure <- SQModelCharacter("figure");
    o.bones <- {};
    if (o.figure.loadModel("media/model/figure.bin") == 0) {
        o.figure.loadMotion("media/model/idle.bin");
        o.figure.loadMotion("media/model/wave.bin");
        o.figure.addMotion("idle", -1);
        o.figure.addMotion("wave", -1);
        o.figure.addMotion("LOOP", -1);
        foreach (name in ["root", "body", "head", "arm_L", "arm_R"]) {
            local bone = SQBone("figure-bone-" + name);
            if (bone.create("figure", name) == 0) o.bones[name] <- bone;
        }
    }
    o.limbs <- {};
    foreach (name in ["spine", "shoulders", "arm_L", "arm_R", "leg_L", "leg_R"])
        o.limbs[name] <- figureLine("figure-" + name, 6, ::figureColour);
    o.head <- figurePicture("figure-head", "media/cg/tour_ring.png", 0.95);
    o.head.sprite.setColor(-1, ::figureColour[0], ::figureColour[1], ::figureColour[2], 0, 0);
    o.figureGround <- figureLine("figure-ground", 2, [0.45, 0.5, 0.7]);
    o.figureGround.move(0, 110.0, 592.0, 0, 0);
    o.figureGround.move(1, 350.0, 592.0, 0, 0);
    o.figureLabel <- makeText("figure-label", "small", "bones of an idle and a wave motion", 80, 606, 400, 30);
}

// A bone's place in model units, and where its up axis points (a bone
// turned by a motion turns its axes with it).
function bonePlace(bone) {
    bone.getPosition();
    return [::SQMATH_RET_1, ::SQMATH_RET_2];
}

function boneUp(bone) {
    bone.getUp();
    return [::SQMATH_RET_1, ::SQMATH_RET_2];
}

function placeLine(line, from, to) {
    local a = figureScreen(from[0], from[1]), b = figureScreen(to[0], to[1]);
    line.move(0, a[0], a[1], 0, 0);
    line.move(1, b[0], b[1], 0, 0);
}

function figureStep(o) {
    if (o.bones.len() < 5) return;
    local b = o.bones;
    local root = bonePlace(b.root), body = bonePlace(b.body), head = bonePlace(b.head);
    local left = bonePlace(b.arm_L), right = bonePlace(b.arm_R);
    // Between the bones: the legs from the body down to either side of the
    // root, the spine up to the head, the shoulders from arm to arm.
    placeLine(o.limbs.leg_L, body, [root[0] - 0.22, root[1]]);
    placeLine(o.limbs.leg_R, body, [root[0] + 0.22, root[1]]);
    placeLine(o.limbs.spine, body, head);
    placeLine(o.limbs.shoulders, left, right);
    // Each arm hangs from its bone against the bone's up axis, a little
    // away from the body.
    foreach (side, place in {arm_L = left, arm_R = right}) {
        local up = boneUp(b[side]);
        local out = side == "arm_L" ? -0.12 : 0.12;
        placeLine(o.limbs[side], place, [place[0] - up[0] * 0.55 + out * up[1], place[1] - up[1] * 0.55 - out * up[0]]);
    }
    // The head sits on the head bone, along its axis: it nods with it.
    local up = boneUp(b.head);
    local centre = figureScreen(head[0] + up[0] * 0.24, head[1] + up[1] * 0.24);
    placePicture(o.head, centre[0], centre[1]);
}

// The camera's view ---------------------------------------------------------
// A 400 x 280 render target in a frame, and lines drawn into it through the
// camera: a box on a floor of eight by eight squares.
function figureViewEnter(o) {
    o.viewFrame <- makePanel("figure-view-frame", 436, 136, 408, 288, [0.55, 0.62, 0.85], 1.0);
    o.viewBackdrop <- makePanel("figure-view-backdrop", 440, 140, 400, 280, [0.03, 0.04, 0.12], 1.0);
    o.viewFrame.setPriority(-2);
    o.viewBackdrop.setPriority(-1);
    o.view <- SQSpriteRenderTarget("figure-view");
    o.view.create(400, 280, 0);
    o.view.setCenter(0.0, 0.0);
    o.view.move(440.0, 140.0, 0, 0);

    o.camera <- SQCamera("figure-camera");
    o.camera.create(45.0, 400.0 / 280.0, 1.0, 5000.0);
    o.camera.setFixedLookAt(1);
    o.camera.lookAt(0.0, 40.0, 0.0);
    o.camera.move3D(-520.0, 260.0, -520.0, 0, 0);

    o.viewLines <- [];
    local floor = [0.35, 0.45, 0.8], box = [1.0, 0.95, 0.85];
    for (local k = -4; k <= 4; k++) {
        local at = k * 50.0;
        o.viewLines.append(viewLine(o.viewLines.len(), [at, 0.0, -200.0], [at, 0.0, 200.0], floor));
        o.viewLines.append(viewLine(o.viewLines.len(), [-200.0, 0.0, at], [200.0, 0.0, at], floor));
    }
    local corners = [[-60.0, -60.0], [60.0, -60.0], [60.0, 60.0], [-60.0, 60.0]];
    foreach (i, p in corners) {
        local q = corners[(i + 1) % 4];
        o.viewLines.append(viewLine(o.viewLines.len(), [p[0], 0.0, p[1]], [q[0], 0.0, q[1]], box));
        o.viewLines.append(viewLine(o.viewLines.len(), [p[0], 120.0, p[1]], [q[0], 120.0, q[1]], box));
        o.viewLines.append(viewLine(o.viewLines.len(), [p[0], 0.0, p[1]], [p[0], 120.0, p[1]], box));
    }
    flyCamera(o.camera);
    o.viewLabel <- makeText("figure-view-label", "small", "lines seen through a flying camera", 440, 430, 400, 30);
}

// A line between two world points (x right, y up, z away), drawn into the
// view through the camera. Its ends are given in the target's pixels, x
// and y from its top-left corner, which a camera distance of 0 leaves
// unscaled: the world's origin is the target's middle.
function viewLine(index, from, to, colour) {
    local line = figureLine("figure-view-line-" + index, 1, colour);
    line.setSurface("figure-view");
    line.setCamera("figure-camera", 0.0, 0.0);
    line.move3D(0, 200.0 + from[0], 140.0 - from[1], from[2], 0, 0);
    line.move3D(1, 200.0 + to[0], 140.0 - to[1], to[2], 0, 0);
    return line;
}

// The camera's flight around the box: along a curve and back in eight
// seconds, always looking at the box.
function flyCamera(camera) {
    camera.resetBezier();
    foreach (p in [[-520.0, 260.0, -520.0], [700.0, 420.0, -700.0], [700.0, 60.0, 700.0], [-520.0, 260.0, -520.0]])
        camera.setBezier3D(p[0], p[1], p[2]);
    camera.beginBezier(8000, 0);
}

// The physics world --------------------------------------------------------
// It lives as long as the game; the bodies come and go with the page.
SQApp("physics-world").createPhysicsWorld(1);
::physicsWorld <- SQPhysics("physics-world-handle");
::physicsWorld.init(1);

function physicsVector(x, y, z) { return {x = x, y = y, z = z}; }

// World units to screen pixels: x from the pendulum's hook, the floor
// (y 0) on the ledge at 600.
function physicsScreen(x, y) { return [1060.0 + x * 45.0, 600.0 - y * 45.0]; }

function figurePhysicsEnter(o) {
    o.ground <- SQRigidBody("physics-floor");
    o.ground.createPlane(physicsVector(0, 0, 0), physicsVector(0, 1, 0), 1);
    o.ground.setRestitutionCoefficient(0.3);
    o.pivot <- physicsVector(0.0, 9.0, 0.0);
    o.hook <- SQRigidBody("pendulum-hook");
    o.hook.createBox(0.0, o.pivot, physicsVector(0.4, 0.4, 0.4), 1);
    o.bob <- SQRigidBody("pendulum-bob");
    o.bob.createSphere(1.0, physicsVector(2.5, 5.8, 0.0), 0.5, 1);
    o.bob.setLinearDamping(0.02);
    o.bob.attachWithBallJoint("string", "pendulum-hook", o.pivot, 1);

    // The petals fall one after another, slowly (much damped), on either
    // side of the pendulum's swing; one that has lain on the ledge for a
    // moment falls again from above the page (see figurePhysicsStep).
    o.petals <- [];
    foreach (i, start in [[-3.9, 12.0], [3.5, 15.0], [-3.2, 18.0], [4.0, 21.0], [-3.6, 24.0]]) {
        local body = SQRigidBody("petal-" + i);
        body.createSphere(0.05, physicsVector(start[0], start[1], 0.0), 0.15, 1);
        body.setRestitutionCoefficient(0.2);
        body.setLinearDamping(0.8);
        body.setAngularFactor(0.0, 0.0, 0.0);
        body.setLinearFactor(1.0, 1.0, 0.0);  // stays in the picture's plane
        local picture = figurePicture("physics-petal-" + i, "media/cg/tour_petal.png", 1.0);
        picture.sprite.fade(0.0, 0, 0);  // shown once clear of the caption bar
        o.petals.append({body = body, picture = picture, turn = 35.0 + i * 20.0, x = start[0], lain = 0,
                         shown = false});
    }

    // The beam the pendulum hangs from, its string and its brass ball; the
    // ledge the petals land on, and the hint below it.
    local top = physicsScreen(o.pivot.x, o.pivot.y);
    o.beam <- makePanel("physics-beam", top[0] - 50, top[1] - 10, 100, 10, [0.5, 0.42, 0.36], 1.0);
    o.string <- figureLine("physics-string", 1, [0.85, 0.85, 0.9]);
    o.string.move(0, top[0], top[1], 0, 0);
    o.ball <- figurePicture("physics-ball", "media/cg/tour_ball.png", 0.95);
    o.ledge <- makePanel("physics-ledge", 860, 600, 400, 8, [0.5, 0.42, 0.36], 1.0);
    o.physicsHint <- makeText("physics-hint", "small", "Click: a push for the pendulum", 900, 614, 360, 30);
}

// A petal below this height lies on the ledge (its radius is 0.15); after
// this many frames there it falls again from the start height.
::PETAL_LANDED <- 0.3;
::PETAL_LIES_FRAMES <- 60;
::PETAL_START_HEIGHT <- 13.5;
// The caption bar's lower edge on the screen: the bar is not quite opaque,
// so a petal shows only while no corner of it, turned any way, is above.
::PETAL_SHOWN_BELOW <- 56.0;

function figurePhysicsStep(o) {
    if (::input.click && !::input.used) {
        o.bob.getLinearVelocity();
        o.bob.setLinearVelocity(physicsVector(::SQMATH_RET_1 + 4.0, ::SQMATH_RET_2, 0.0));
    }
    o.bob.getPosition();
    local bob = physicsScreen(::SQMATH_RET_1, ::SQMATH_RET_2);
    o.string.move(1, bob[0], bob[1], 0, 0);
    placePicture(o.ball, bob[0], bob[1]);
    // A petal turns as it falls and lies still once it has landed; after
    // a second on the ledge it starts again above the page, and shows once
    // it has fallen clear of the caption bar.
    foreach (petal in o.petals) {
        petal.body.getPosition();
        local x = ::SQMATH_RET_1, height = ::SQMATH_RET_2;
        petal.lain = height < ::PETAL_LANDED ? petal.lain + 1 : 0;
        if (petal.lain > ::PETAL_LIES_FRAMES) {
            petal.body.reset();  // no speed left from the landing
            petal.body.move(petal.x, ::PETAL_START_HEIGHT, 0.0, 0, 0);
            petal.lain = 0;
            height = ::PETAL_START_HEIGHT;
        }
        local place = physicsScreen(x, height);
        placePicture(petal.picture, place[0], place[1] - 4.0);
        petal.picture.sprite.rotate(0.0, 0.0, height * petal.turn, 0, 0);
        local reach = sqrt(petal.picture.halfWidth * petal.picture.halfWidth +
                           petal.picture.halfHeight * petal.picture.halfHeight);
        local clear = place[1] - 4.0 - reach >= ::PETAL_SHOWN_BELOW;
        if (clear != petal.shown) petal.picture.sprite.fade(clear ? 1.0 : 0.0, 0, 0);
        petal.shown = clear;
    }
}
