// The title's physics corner -------------------------------------------------
// A pendulum hangs beside the title: a sphere on a ball joint to a static
// box, nudged sideways by a click. A few petals fall onto a floor and
// bounce to rest. Positions come from the bodies each frame and place small
// flat-colour sprites: the hook, the beads of the string, the bob and the
// turned petals, which leave a fading trail.
SQApp("physics-world").createPhysicsWorld(1);
::physicsWorld <- SQPhysics("physics-world-handle");
::physicsWorld.init(1);

function physicsVector(x, y, z) { return {x = x, y = y, z = z}; }

::physicsFloor <- SQRigidBody("physics-floor");
::physicsFloor.createPlane(physicsVector(0, 0, 0), physicsVector(0, 1, 0), 1);
::physicsFloor.setRestitutionCoefficient(0.6);

// The pivot hangs from a static box; the bob starts out to one side.
::pendulumPivot <- physicsVector(6.0, 9.0, 0.0);
::pendulumHook <- SQRigidBody("pendulum-hook");
::pendulumHook.createBox(0.0, ::pendulumPivot, physicsVector(0.4, 0.4, 0.4), 1);
::pendulumBob <- SQRigidBody("pendulum-bob");
::pendulumBob.createSphere(1.0, physicsVector(8.5, 6.0, 0.0), 0.3, 1);
::pendulumBob.setLinearDamping(0.02);
::pendulumBob.attachWithBallJoint("string", "pendulum-hook", ::pendulumPivot, 1);

::petals <- [];
foreach (i, start in [[1.0, 8.0], [2.2, 10.0], [3.4, 7.0], [4.6, 11.0], [1.6, 12.5]]) {
    local petal = SQRigidBody("petal-" + i);
    petal.createSphere(0.05, physicsVector(start[0], start[1], 0.0), 0.15, 1);
    petal.setRestitutionCoefficient(0.7);
    petal.setLinearDamping(0.3);
    petal.setAngularFactor(0.0, 0.0, 0.0);
    petal.setLinearFactor(1.0, 1.0, 0.0);  // stays in the picture's plane
    ::petals.append(petal);
}

::physicsInput <- SQApp("physics-input");

// World units to screen pixels: the floor sits near the bottom edge.
function physicsToScreen(x, y) {
    local unit = GetScreenHeight() / 16.0;
    return [GetScreenWidth() * 0.5 + x * unit, GetScreenHeight() - 24 - y * unit];
}

// A square of the colour, size pixels wide, above the title's pictures.
function physicsMarkSprite(name, size, r, g, b) {
    local sprite = SQSprite(name);
    sprite.createColor(size, size, r, g, b);
    sprite.setPriority(-40);
    return {sprite = sprite, half = size * 0.5};
}

// Centres the mark on the world point.
function physicsPlace(mark, x, y) {
    local at = physicsToScreen(x, y);
    mark.sprite.move(at[0] - mark.half, at[1] - mark.half, 0, 0);
}

::physicsHookMark <- physicsMarkSprite("physics-hook", 12, 0.6, 0.6, 0.6);
::physicsBobMark <- physicsMarkSprite("physics-bob", 22, 1.0, 0.8, 0.3);
::physicsBeadMarks <- [];
for (local k = 1; k < 8; k++) ::physicsBeadMarks.append(physicsMarkSprite("physics-bead-" + k, 4, 0.8, 0.8, 0.8));
::physicsPetalMarks <- [];
foreach (i, petal in ::petals) {
    local mark = physicsMarkSprite("physics-petal-" + i, 10, 1.0, 0.6, 0.8);
    mark.sprite.rotate(0.0, 0.0, 45.0 + i * 20.0, 0, 0);
    mark.sprite.setBlur(1, 6, 0.6, 32, 0, 1);  // a fading trail
    ::physicsPetalMarks.append(mark);
}

function physicsStep() {
    if (::physicsInput.getMouseButtonStateL() == 1) {
        ::pendulumBob.getLinearVelocity();
        ::pendulumBob.setLinearVelocity(physicsVector(SQMATH_RET_1 + 4.0, SQMATH_RET_2, 0.0));
    }
    ::pendulumBob.getPosition();
    local bobX = SQMATH_RET_1, bobY = SQMATH_RET_2;
    foreach (k, bead in ::physicsBeadMarks) {
        local t = (k + 1) / 8.0;
        physicsPlace(bead, ::pendulumPivot.x + (bobX - ::pendulumPivot.x) * t,
                     ::pendulumPivot.y + (bobY - ::pendulumPivot.y) * t);
    }
    physicsPlace(::physicsHookMark, ::pendulumPivot.x, ::pendulumPivot.y);
    physicsPlace(::physicsBobMark, bobX, bobY);
    foreach (i, petal in ::petals) {
        petal.getPosition();
        physicsPlace(::physicsPetalMarks[i], SQMATH_RET_1, SQMATH_RET_2);
    }
}
