// Snow over the whole stage: flakes born in a wide flat box fall under
// gravity held back by the air's drag, drift right and then left on a
// staged pull, sway around their path, and bounce softly on the top edge of
// the message window.
return {
    particle_name = "snow"
    texture_filename = "font:●"
    texture_use_count = 1
    font = { name = "IPAGothic", size = 10, width = 400 }
    sprite = {
        use_billboard = 1
        blend_mode = 1  // blended by the glyph's alpha: soft round flakes, nothing around them
        size = { start = { x = 0.5, y = 0.5, use_random = 1, random_range = { x = 1.1, y = 1.1 }, use_fix_rate = 1 } }
        color = { start = { r = 255, g = 255, b = 255, a = 220 } }
    }
    occur = {
        particle_num = { num = 120 }
        use_particle_age = 1
        particle_age = { time = 6000, use_random = 1, random_range = 9000 }
        patturn = 1
        use_delay = 1
        delay = { time = 50 }
    }
    location = {
        use_bounding_box = 1
        box = {
            size = { left = -480.0, right = 480.0, top = 280.0, bottom = 260.0, back = 0.0, front = 0.0 }
            make_type = 1
        }
    }
    move = {
        velocity = {
            x = { value = -0.3, use_random = 1, random_range = 0.3 }
            y = { value = -0.6, use_random = 1, random_range = -1.2 }
        }
        regist = { y = { value = 0.03 } }
        use_gravity = 1
        gravity = { acceleration = 0.004, factor = 1.0 }
        use_absolute_vector = 1
        absolute_vector = { x = { value = 4000.0 } }
        attract = {
            x = { value = 0.25 }
            use_middle = 1
            middle = { x = { value = -0.3 }, timing = 0.5, tempo = 4 }
            use_end = 1
            end = { x = { value = 0.1 }, tempo = 4 }
            power = { value = 1.0 }
        }
        use_earth = 1
        earth = { height = -150.0, restitution = 0.35, touch_action = 1 }
    }
    turn = {
        radius = { x = { value = 6.0, use_random = 1, random_range = 18.0 } }
        first_angle = { use_random = 1 }
        angular_velocity = { x = { velocity = { value = 2.0, use_random = 1, random_range = 5.0, is_reverse_value = 1 } } }
    }
    rotate = { z = { velocity = { value = 1.0, use_random = 1, random_range = 3.0 } } }
}
