// Tour: a picture splits into jittered pieces that burst outward, the
// middle first, spin, then fall and fade; a moment later it is whole
// again and breaks with a new pattern.
::tourPages.append({
    caption = "A picture split into pieces that burst, spin and fall (SQSprite.splitFace, pushSplitAction)",

    function enter(o) {
        o.card <- SQSprite("shatter-card");
        o.card.create("media/cg/bg_river.png", 160, 120, 960, 480);
        o.card.setCenter(0.0, 0.0);
        o.card.scale(0.6, 0.6, 0, 0);
        o.card.move(352.0, 200.0, 0, 0);
        o.frame <- 0;
        o.round <- 0;
    }

    // A round is 240 frames: whole for 75, then flying.
    function step(o) {
        local card = o.card;
        local at = o.frame % 240;
        if (at == 0) {
            card.clearSplitAction();
            card.splitFace(1, 1, 0.0, 0, 0);
            card.fade(1.0, 300, 0);
        } else if (at == 75) {
            burst(card, o.round);
            o.round += 1;
        }
        o.frame += 1;
    }

    function burst(card, round) {
        card.splitFace(8, 12, 0.5, 100 + round, 0);
        // Outward, fastest in the middle; the middle pieces leave first.
        card.pushSplitAction({
            time = 500, seed = 7 + round, regist = 1.2, ang_regist = 0.8,
            vel = {dist_min = 60.0, dist_max = 420.0, dist_rand_min = 0.0, dist_rand_max = 80.0,
                   mask = {x = 1.0, y = 1.0, z = 0.0}},
            ang_vel = {dist_min = 40.0, dist_max = 160.0, rand_min = {x = -120.0, y = -120.0, z = -240.0},
                       rand_max = {x = 120.0, y = 120.0, z = 240.0}},
            delay = {dist_min = 0.25, dist_max = 0.0}
        });
        // Then gravity: every piece falls, keeping its speed and spin.
        card.pushSplitAction({
            time = 1500, seed = 31 + round, regist = 0.3, ang_regist = 0.3,
            acc = {rand_min = {y = 1200.0}, rand_max = {y = 1200.0}}
        });
        card.beginSplitAction(0.0, 1.0, 2000, 0, 1);
        card.fade(0.0, 2000, 0);
    }
});
