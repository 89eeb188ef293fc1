// Bubbles rising in the upper right of the title inside an invisible ball:
// each plays the four-frame ring of a sprite sheet (bubble_sheet.txt gives
// the frames) and, at the top of the ball, comes back in at the bottom.
return {
    is_use_particle = 1
    particle_name = "bubbles"
    texture_filename = "media/cg/bubble_sheet.png"
    texture_use_count = 1
    animation = { filename = "media/cg/bubble_sheet.txt", loop = 1, use_random_start_time = 1 }
    sprite = {
        blend_mode = 1
        size = { start = { x = 22.0, y = 22.0, use_random = 1, random_range = { x = 34.0, y = 34.0 }, use_fix_rate = 1, exe_type = 1 } }
        color = { start = { r = 220, g = 240, b = 255, a = 230 } }
    }
    occur = {
        particle_num = { num = 24 }
        use_delay = 1
        delay = { time = 60 }
    }
    location = {
        use_bounding_sphere = 1
        sphere = { radius = 70.0, make_type = 1 }
    }
    move = {
        velocity = {
            x = { value = 0.4, use_random = 1, random_range = 0.9, is_reverse_value = 1 }
            y = { value = 1.0, use_random = 1, random_range = 2.2 }
        }
        use_sphere_range = 1
        sphere_range = { radius = 90.0, touch_action = 2 }
    }
}
