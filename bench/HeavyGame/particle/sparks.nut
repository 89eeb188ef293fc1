// The sparks a burst leaves: small diamonds flashing up in a ball around it,
// each once. They spin, turn around the burst's point while they fly off,
// shrink and run from white through orange to a fading red.
return {
    is_use_particle = 1
    particle_name = "sparks"
    texture_filename = "font:◆"
    texture_use_count = 1
    font = { name = "IPAGothic", size = 12, width = 400 }
    sprite = {
        size = {
            start = { x = 1.0, y = 1.0 }
            use_end = 1
            end = { x = 0.2, y = 0.2, exe_type = 1, tempo = 2 }
        }
        blend_mode = 2
        color = {
            start = { r = 255, g = 255, b = 230, a = 255 }
            use_middle = 1
            middle = { r = 255, g = 170, b = 60, a = 255, timing = 0.4 }
            use_end = 1
            end = { r = 200, g = 40, b = 20, a = 0 }
        }
    }
    occur = {
        particle_num = { num = 48 }
        use_particle_age = 1
        particle_age = { time = 450, use_random = 1, random_range = 900 }
        count = 1
        use_delay = 1
        delay = { time = 0, use_random = 1, random_range = 250, order = 1 }
    }
    location = {
        use_bounding_sphere = 1
        sphere = { radius = 110.0, make_type = 1, spectrum_type = 2 }
    }
    move = {
        use_base_point = 1
        attract = { x = { value = 1.0 }, y = { value = 1.0 }, z = { value = 1.0 }, power = { value = 1.5 } }
        regist = { x = { value = 0.04 }, y = { value = 0.04 }, z = { value = 0.04 } }
    }
    turn = {
        radius = { z = { value = 12.0, use_random = 1, random_range = 30.0 } }
        first_angle = { use_random = 1 }
        angular_velocity = { z = { velocity = { value = 4.0, use_random = 1, random_range = 9.0, is_reverse_value = 1 } } }
    }
    rotate = { z = { velocity = { value = 8.0, use_random = 1, random_range = 20.0 } } }
}
