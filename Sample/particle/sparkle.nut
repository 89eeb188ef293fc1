// The tour's particle page: a sparkle of twinkling stars that follows the
// mouse pointer (the page moves the emitter box's middle under it). Star
// glyphs of the sample's font, each star a short life and then born again
// somewhere else in the box. Two of the three glyphs are in use at a time;
// once no star shows the older one any more, the third takes its place.
return {
    is_use_particle = 1
    particle_name = "sparkle"
    texture_filename = "font:★"
    texture_filename_list = ["font:★", "font:☆", "font:◆"]
    texture_use_count = 2
    font = { name = "IPAGothic", size = 18, width = 400 }
    sprite = {
        blend_mode = 2
        size = { start = { x = 0.6, y = 0.6, use_random = 1, random_range = { x = 1.2, y = 1.2 }, use_fix_rate = 1 } }
        color = { start = { r = 255, g = 220, b = 120, a = 255 } }
    }
    occur = {
        particle_num = { num = 40 }
        use_particle_age = 1
        particle_age = { time = 300, use_random = 1, random_range = 1200 }
        patturn = 1
        use_delay = 1
        delay = { time = 25 }
    }
    location = {
        use_bounding_box = 1
        box = {
            size = { left = -340.0, right = -170.0, top = -190.0, bottom = -30.0, back = 0.0, front = 0.0 }
            make_type = 1
        }
    }
}
