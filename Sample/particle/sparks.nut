// The sparks a burst leaves: small diamonds flashing up in a ball around it,
// each once.
return {
    is_use_particle = 1
    particle_name = "sparks"
    texture_filename = "font:◆"
    texture_use_count = 1
    font = { name = "IPAGothic", size = 12, width = 400 }
    sprite = {
        size = { start = { x = 1.0, y = 1.0 } }
        blend_mode = 2
        color = { start = { r = 255, g = 180, b = 80, a = 255 } }
    }
    occur = {
        particle_num = { num = 48 }
        use_particle_age = 1
        particle_age = { time = 150, use_random = 1, random_range = 700 }
        count = 1
        use_delay = 1
        delay = { time = 0, use_random = 1, random_range = 250, order = 1 }
    }
    location = {
        use_bounding_sphere = 1
        sphere = { radius = 110.0, make_type = 1, spectrum_type = 2 }
    }
}
