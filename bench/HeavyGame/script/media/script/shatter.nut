// The shattering card ------------------------------------------------------
// A card cut from the title's character picture (the face), at the top,
// shatters over and over: its pieces burst outward from the middle (the
// middle first), spin, then fall and fade; the card comes back whole and
// shatters again with a new pattern. shatterStep runs once a frame.
::shatterCard <- SQSprite("shatter-card");
::shatterCard.create("media/cg/title_chara.png", 880, 140, 240, 200);
::shatterCard.setPriority(-50);
::shatterCard.move(560.0, 16.0, 0, 0);
::shatterFrame <- 0;
::shatterRound <- 0;

// Frames of one round: whole until shatterBurstAt, then flying.
::shatterBurstAt <- 75;
::shatterRoundLength <- 240;

function shatterBurst(card, round) {
    card.splitFace(8, 10, 0.5, 100 + round, 0);
    // Outward, fastest in the middle; the middle groups leave first.
    card.pushSplitAction({
        time = 500, seed = 7 + round, regist = 1.2, ang_regist = 0.8,
        vel = {dist_min = 60.0, dist_max = 420.0, dist_rand_min = 0.0, dist_rand_max = 80.0,
               mask = {x = 1.0, y = 1.0, z = 0.0}},
        ang_vel = {dist_min = 40.0, dist_max = 160.0, rand_min = {x = -120.0, y = -120.0, z = -240.0},
                   rand_max = {x = 120.0, y = 120.0, z = 240.0}},
        delay = {dist_min = 0.25, dist_max = 0.0}
    });
    // Then gravity: every group falls, keeping its speed and spin.
    card.pushSplitAction({
        time = 1500, seed = 31 + round, regist = 0.3, ang_regist = 0.3,
        acc = {rand_min = {y = 1200.0}, rand_max = {y = 1200.0}}
    });
    card.beginSplitAction(0.0, 1.0, 2000, 0, 1);
    card.fade(0.0, 2000, 0);
}

function shatterStep() {
    local card = ::shatterCard;
    if (::shatterFrame == 0) {
        // Whole again: one piece, no stages.
        card.clearSplitAction();
        card.splitFace(1, 1, 0.0, 0, 0);
        card.fade(1.0, 300, 0);
    } else if (::shatterFrame == ::shatterBurstAt) {
        shatterBurst(card, ::shatterRound);
        ::shatterRound += 1;
    }
    ::shatterFrame = (::shatterFrame + 1) % ::shatterRoundLength;
}
