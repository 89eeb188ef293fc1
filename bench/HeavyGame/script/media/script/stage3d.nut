// The title's 3D stage --------------------------------------------------
// A camera, made the scene camera, flies a Bezier path over and over; the
// scene's light turns slowly; a 3D logo is handed to the scene every frame.
// With 3D rendering off the scene discards the logo unseen, so a debug line
// shows where the camera is.
::stageCamera <- SQCamera("stage-camera");
::stageCamera.create(45.0, GetScreenWidth() * 1.0 / GetScreenHeight(), 1.0, 5000.0);
::stageCamera.setSceneCamera();

::stageLight <- SQScene("stage-light");
::stageLight.setLightPosition(200.0, 400.0, -300.0);
::stageLight.rotateLight(0.0, 360.0, 0.0, 20000, 0);

::stageLogo <- SQSprite3D("stage-logo");
::stageLogo.create(0.0, 0.0, 0.0, "media/image/logo3d.png");
::stageLogo.rotate(0.0, 360.0, 0.0, 8000, 0);

::stageDebug <- SQDes("stage-debug");

function flyStageCamera() {
    ::stageCamera.resetBezier();
    foreach (point in [[0.0, 0.0, -600.0], [400.0, 200.0, -400.0], [-400.0, 100.0, -200.0], [0.0, 0.0, -600.0]])
        ::stageCamera.setBezier3D(point[0], point[1], point[2]);
    ::stageCamera.beginBezier(6000, 0);
}
flyStageCamera();

function stage3dStep() {
    if (!::stageCamera.isMoving()) flyStageCamera();
    if (!::stageLogo.isRotating()) ::stageLogo.rotate(0.0, 360.0, 0.0, 8000, 0);
    ::stageCamera.getMove();
    ::stageDebug.drawDebugString(16, GetScreenHeight() - 20, 0.9, 0.8, 0.4,
                                 format("camera %.0f %.0f %.0f", SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3));
}
