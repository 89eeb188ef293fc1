// A burst of sparkles from one point that fly out, slow down and fade.
return {
    particle_name = "sparkle"
    texture_filename = "media/image/particle/sparkle.png"
    texture_use_count = 1
    sprite = {
        blend_mode = 1
        use_billboard = 1
        size = {
            start = { x = 0.6, y = 0.6, use_random = 1, random_range = { x = 1.0, y = 1.0 }, use_fix_rate = 1 }
            use_end = 1
            end = { x = 0.0, y = 0.0, exe_type = 1, tempo = 2 }
        }
        color = {
            start = { r = 255, g = 240, b = 160, a = 255 }
            use_end = 1
            end = { r = 255, g = 160, b = 60, a = 0, tempo = 0 }
        }
    }
    occur = {
        particle_num = { num = 48 }
        use_particle_age = 1
        particle_age = { time = 900, use_random = 1, random_range = 1400 }
        patturn = 1
    }
    location = { use_bounding_point = 1 }
    move = {
        velocity = {
            x = { value = 1.0, use_random = 1, random_range = 4.0, is_reverse_value = 1 }
            y = { value = 1.0, use_random = 1, random_range = 4.0, is_reverse_value = 1 }
        }
        regist = {
            x = { value = 0.04 }
            y = { value = 0.04 }
        }
    }
    rotate = { z = { velocity = { value = -6.0, use_random = 1, random_range = 6.0 } } }
}
