// Music notes that rise from a circle, sway and change colour, three shapes in turn.
return {
    particle_name = "notes"
    texture_filename = "media/image/particle/note1.png"
    texture_filename_list = ["media/image/particle/note1.png", "media/image/particle/note2.png",
                             "media/image/particle/note3.png"]
    texture_use_count = 3
    texture_random = 1
    sprite = {
        size = {
            start = { x = 0.8, y = 0.8, use_fix_rate = 1 }
            use_middle = 1
            middle = { x = 1.2, y = 1.2, exe_type = 1, timing = 0.3, tempo = 2 }
        }
        color = {
            start = { r = 120, g = 200, b = 255, a = 0 }
            use_middle = 1
            middle = { r = 255, g = 150, b = 220, a = 255, timing = 0.2 }
            use_end = 1
            end = { r = 255, g = 255, b = 255, a = 0 }
        }
    }
    occur = {
        particle_num = { num = 16 }
        use_particle_age = 1
        particle_age = { time = 2400, use_random = 1, random_range = 3200 }
        patturn = 1
        use_delay = 1
        delay = { time = 150 }
    }
    location = {
        use_bounding_circle = 1
        circle = { radius = 40.0, make_type = 1, spectrum_type = 2 }
    }
    move = {
        velocity = { y = { value = 1.2, use_random = 1, random_range = 2.0 } }
        acceleration = { x = { value = 0.02, use_random = 1, random_range = 0.05, is_reverse_value = 1 } }
    }
    rotate = { z = { angle = { value = -15.0, use_random = 1, random_range = 15.0 } } }
}
