// A ring of twelve stars in the middle of the title that lives one short
// life; when the last star goes out, sparks scatter around it ("sparks").
return {
    is_use_particle = 1
    particle_name = "burst"
    texture_filename = "font:★"
    texture_use_count = 1
    font = { name = "IPAGothic", size = 28, width = 400 }
    sprite = {
        size = { start = { x = 1.0, y = 1.0 } }
        blend_mode = 1
        color = { start = { r = 255, g = 240, b = 160, a = 255 } }
    }
    occur = {
        particle_num = { num = 12 }
        use_particle_age = 1
        particle_age = { time = 600 }
        count = 1
        lost_time_make_particle = { enable = 1, particle_name = "sparks" }
    }
    location = {
        use_bounding_circle = 1
        circle = { radius = 50.0, rotate = { x = 0.0, y = 0.0, z = 1.0 } }
    }
}
