// Snow over the whole stage: flakes born in a wide flat box drift down and sway.
return {
    particle_name = "snow"
    texture_filename = "media/image/particle/snow.png"
    texture_use_count = 1
    sprite = {
        use_billboard = 1
        size = { start = { x = 0.3, y = 0.3, use_random = 1, random_range = { x = 0.8, y = 0.8 }, use_fix_rate = 1 } }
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
            size = { left = 480.0, right = 480.0, top = 280.0, bottom = -270.0, back = 0.0, front = 0.0 }
            make_type = 1
        }
    }
    move = {
        velocity = {
            x = { value = -0.3, use_random = 1, random_range = 0.3 }
            y = { value = -1.5, use_random = 1, random_range = -0.6 }
        }
    }
    turn = {
        radius = { x = { value = 6.0, use_random = 1, random_range = 18.0 } }
        first_angle = { use_random = 1 }
        angular_velocity = { x = { velocity = { value = 2.0, use_random = 1, random_range = 5.0, is_reverse_value = 1 } } }
    }
    rotate = { z = { velocity = { value = 1.0, use_random = 1, random_range = 3.0 } } }
}
