// Every script method of SQSprite, each with arguments of its parameter
// types, in the order the class registers them. The sprite tests take the
// names as a set (offersExactly: the class offers these and no others), call
// the methods in this list's order (callSpriteMethods) and check that the
// class is walked in that order too (firstOutOfOrder).
spriteMethodCalls <- [
    ["setPriority", 1],
    ["getPriority"],
    ["setErase", 1],
    ["getErase"],
    ["create", "no/such/picture.png", -1, 0, 0, 0],
    ["createSubresource", "no/such/picture.png", 0, 0, 4, 4],
    ["createColor", 8, 8, 1.0, 1.0, 1.0],
    ["createScreen", 0, 0, 8, 8],
    ["createScene", 0, 0, 8, 8],
    ["createMovie", "no/such/clip.mp4", 0],
    ["link", "nobody"],
    ["fade", 1.0, 1, 1],
    ["move", 1.0, 1.0, 1, 1],
    ["move3D", 1.0, 1.0, 1.0, 1, 1],
    ["moveVertex", 1, 1.0, 1.0, 1, 1],
    ["scale", 1.0, 1.0, 1, 1],
    ["rotate", 1.0, 1.0, 1.0, 1, 1],
    ["transition", 0.0, 1.0, 0.1, "no/such/rule.png", 100, 0],
    ["shake", null, null, 1, 1, 1, 1, 1],
    ["randomShake", null, null, 1, 1, 1, 1, 1],
    ["scroll", 1.0, 1.0, 1, 1],
    ["setMask", "nobody"],
    ["setSurface", "nobody"],
    ["setDisplacementMap", "nobody"],
    ["setDither", 0, 0, 0, null],
    ["setCamera", "nobody", 1.0, 1.0],
    ["setCapture", 1],
    ["setBlendMode", 1],
    ["setCenter", 1.0, 1.0],
    ["setPivot", 1, 1],
    ["getSize"],
    ["getFade"],
    ["getMove"],
    ["getVertexMove", 1],
    ["getScale"],
    ["getRotate"],
    ["getScroll"],
    ["getVolume"],
    ["play", 1],
    ["stop"],
    ["pause"],
    ["onResume"],
    ["setVolume", 1.0, 1, 1],
    ["setLoop", 1],
    ["seek", 1],
    ["resetBezier"],
    ["setBezier", 1.0, 1.0, 1.0],
    ["beginBezier", 1, 1],
    ["resetSpline"],
    ["setSpline", 1.0, 1.0, 1.0, 1, 1.0],
    ["beginSpline", 1, 1],
    ["setBlur", 1, 1, 1.0, 1, 1, 1],
    ["setBlurMode", 1],
    ["setColor", 1, 1.0, 1.0, 1.0, 1, 1],
    ["setColorBalance", 1.0, 1.0, 1.0, 1, 1],
    ["setColorHue", 1.0, 1, 1],
    ["setColorSaturation", 1.0, 1, 1],
    ["setColorBrightness", 1.0, 1, 1],
    ["setColorGlow", 1.0, 1, 1],
    ["getColor", 1],
    ["getColorBalance"],
    ["getColorHue"],
    ["getColorSaturation"],
    ["getColorBrightness"],
    ["getColorGlow"],
    ["setTimeScale", 1.0],
    ["setActionCompatibleMode", 1],
    ["setNegaposiPower", 1.0, 1, 1],
    ["setMonochromePower", 1.0, 1.0, 1.0, 1, 1],
    ["setSepiaPower", 1.0, 1, 1],
    ["setShadingParameter", 1, 1.0],
    ["setShadingPower", 1.0, 1, 1],
    ["setColorLevel", 1.0, 1.0, 1.0, 1, 1],
    ["getColorLevelMin"],
    ["getColorLevelMax"],
    ["getColorLevelPower"],
    ["getNegaposiPower"],
    ["getMonochromePower"],
    ["getMonochromeCb"],
    ["getMonochromeCr"],
    ["getSepiaPower"],
    ["getShadingPower"],
    ["getShadingLevel"],
    ["getShadingDensity"],
    ["getRadialBlurPower"],
    ["getRadialBlurCenter"],
    ["getDirectionalBlurPower"],
    ["getDirectionalBlurDirection"],
    ["getDurationTime"],
    ["getRemainTime"],
    ["getTotalTime"],
    ["setTextureFiltering", 1],
    ["setClickable", 1, 1],
    ["setChangeCursor", 1],
    ["isFading"],
    ["isMoving"],
    ["isScaling"],
    ["isRotating"],
    ["isTransitioning"],
    ["isShaking"],
    ["isPlaying"],
    ["isPaused"],
    ["isOver"],
    ["isCaptureEnabled"],
    ["getTransitionFilename"],
    ["setRadialBlur", 1.0, 1.0, 1.0, 1.0, 1, 1],
    ["setDirectionalBlur", 1.0, 1.0, 1.0, 1.0, 1, 1],
    ["setRipple", 1.0, 1.0, 1.0, 1.0, 1.0, 1, 1],
    ["getRippleCenter"],
    ["getRipplePower"],
    ["getRippleFrequency"],
    ["getRippleSpeed"],
    ["getRipplePhase"],
    ["setRipplePhase", 1.0],
    ["setRaster", 1.0, 1.0, 1.0, 1.0, 1, 1],
    ["getRasterRotate"],
    ["getRasterPower"],
    ["getRasterFrequency"],
    ["getRasterSpeed"],
    ["getRasterPhase"],
    ["setRasterPhase", 1.0],
    ["setLens", 1.0, 1.0, 1.0, 1.0, 1, 1],
    ["getLensCenter"],
    ["getLensPower"],
    ["getLensRadius"],
    ["splitFace", 2, 2, 0.5, 1, 0],
    ["clearSplitAction"],
    ["pushSplitAction", {time = 100, vel = {dist_max = 10.0}}],
    ["beginSplitAction", 0.0, 1.0, 100, 0, 0],
    ["setPageAction", null, 0],
    ["setPageDirection", 1.0, 1, 1],
    ["setPageRadius", 1.0, 1, 1],
    ["setPageBackColor", 1.0, 1.0, 1.0, 1, 1],
    ["setPageBackAlpha", 1.0, 1, 1],
    ["beginPageAction", 1.0, 1.0, 1, 1],
    ["getPageDirection"],
    ["getPageMove"],
    ["getPageRadius"],
    ["getPageBackColor"],
    ["getPageBackAlpha"],
    ["setUVOffset", 1.0, 1.0],
    ["getUVOffset"],
    ["getFadeTimer"],
    ["getMoveTimer"],
    ["getMoveVertexTimer", 1],
    ["getScaleTimer"],
    ["getRotateTimer"],
    ["getTransitionTimer"],
    ["getShakeTimer"],
    ["getScrollTimer"],
    ["getColorTimer", 1],
    ["getColorBalanceTimer"],
    ["getColorHueTimer"],
    ["getColorSaturationTimer"],
    ["getColorBrightnessTimer"],
    ["getColorGlowTimer"],
    ["getNegaposiPowerTimer"],
    ["getMonochromePowerTimer"],
    ["getSepiaPowerTimer"],
    ["getShadingPowerTimer"],
    ["getRadialBlurTimer"],
    ["getDirectionalBlurTimer"],
    ["getSplineTimer"],
    ["getVolumeTimer"],
    ["getBezierTimer"],
    ["getColorLevelTimer"],
    ["getRippleTimer"],
    ["getRasterTimer"],
    ["getLensTimer"],
    ["getSplitActionTimer"],
    ["getPageDirectionTimer"],
    ["getPageRadiusTimer"],
    ["getPageBackColorTimer"],
    ["getPageBackAlphaTimer"],
    ["getPageActionTimer"],
    ["setFadeTimer", 1.0],
    ["setMoveTimer", 1.0],
    ["setMoveVertexTimer", 1, 1.0],
    ["setScaleTimer", 1.0],
    ["setRotateTimer", 1.0],
    ["setTransitionTimer", 1.0],
    ["setShakeTimer", 1.0],
    ["setScrollTimer", 1.0],
    ["setColorTimer", 1, 1.0],
    ["setColorBalanceTimer", 1.0],
    ["setColorHueTimer", 1.0],
    ["setColorSaturationTimer", 1.0],
    ["setColorBrightnessTimer", 1.0],
    ["setColorGlowTimer", 1.0],
    ["setNegaposiPowerTimer", 1.0],
    ["setMonochromePowerTimer", 1.0],
    ["setSepiaPowerTimer", 1.0],
    ["setShadingPowerTimer", 1.0],
    ["setRadialBlurTimer", 1.0],
    ["setDirectionalBlurTimer", 1.0],
    ["setSplineTimer", 1.0],
    ["setVolumeTimer", 1.0],
    ["setBezierTimer", 1.0],
    ["setColorLevelTimer", 1.0],
    ["setRippleTimer", 1.0],
    ["setRasterTimer", 1.0],
    ["setLensTimer", 1.0],
    ["setSplitActionTimer", 1.0],
    ["setPageDirectionTimer", 1.0],
    ["setPageRadiusTimer", 1.0],
    ["setPageBackColorTimer", 1.0],
    ["setPageBackAlphaTimer", 1.0],
    ["setPageActionTimer", 1.0],
    ["addSoundGroup", "nobody", 1, 1.0],
    ["setVolumeControlFadeTime", 1, 1, 1, 1],
    ["isDeletedTexture"],
    ["serialize", "nobody"],
    ["deserialize", "nobody"],
    ["saveImage", "", 4, 4, 0],
];

// Calls every method (the create methods only when withCreate) on obj; the
// results by name.
function callSpriteMethods(obj, withCreate) {
    local results = {};
    foreach (call in spriteMethodCalls) {
        local name = call[0];
        if (!withCreate && name.find("create") == 0) continue;
        local args = [obj];
        for (local i = 1; i < call.len(); i++) args.append(call[i]);
        results[name] <- SQSprite[name].acall(args);
    }
    return results;
}

// Checks that the class offers exactly the listed names, less those of the
// array dropped and plus those of added: throws on a name found on one side
// only; else "<names listed>,<methods offered>".
function offersExactly(cls, dropped, added) {
    local listed = {};
    foreach (call in spriteMethodCalls) listed[call[0]] <- 1;
    foreach (name in dropped) delete listed[name];
    foreach (name in added) listed[name] <- 1;
    local own = 0;
    foreach (name, member in cls) {
        if (name == "constructor" || name.find("__") == 0) continue;
        if (!(name in listed)) throw "unlisted " + name;
        own++;
    }
    foreach (name, _ in listed) if (!(name in cls)) throw "missing " + name;
    return listed.len() + "," + own;
}

// Walks the class and a script class made the way the binding makes one
// (its constructor, then the slots __ot and __ca) with the listed methods
// added in the listed order: the first name where the two walks part, or
// null when they agree.
function firstOutOfOrder(cls) {
    local reference = class {
        constructor() {}
        __ot = null
        __ca = null
    };
    foreach (call in spriteMethodCalls) reference[call[0]] <- function() {};
    local walked = [];
    foreach (name, _ in cls) walked.append(name);
    local i = 0;
    foreach (name, _ in reference) {
        if (i >= walked.len() || walked[i] != name) return name;
        i++;
    }
    return i == walked.len() ? null : walked[i];
}
