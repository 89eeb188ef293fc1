// Music notes on the right of the title, glyphs of the sample's font that
// appear one after another and each stay for a while; the chime sounds when
// they start and the click when the last one is gone.
return {
    is_use_particle = 1
    particle_name = "notes"
    texture_filename = "font:♪"
    texture_use_count = 1
    font = { name = "IPAGothic", size = 24, width = 400 }
    sprite = {
        size = { start = { x = 1.0, y = 1.0 } }
        blend_mode = 1
        color = { start = { r = 150, g = 210, b = 255, a = 255 } }
    }
    occur = {
        particle_num = { num = 8 }
        use_particle_age = 1
        particle_age = { time = 1500 }
        count = 1
        use_delay = 1
        delay = { time = 120 }
    }
    sound = {
        same_time_play = { filename = "media/sound/chime.flac" }
        lost_time_play = { filename = "media/sound/click.wav" }
    }
    location = {
        use_bounding_box = 1
        box = {
            size = { left = 190.0, right = 330.0, top = -150.0, bottom = 150.0, back = 0.0, front = 0.0 }
            make_type = 1
        }
    }
}
