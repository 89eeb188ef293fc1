#pragma once
// The typical frame composed by pixman on one core, from premultiplied copies
// of the same pictures at the same places as the renderer's typical frame:
// the yardstick the frame benchmarks are reported against.
#include <pixman.h>

namespace Bench {

class CPixmanFrame {
public:
    CPixmanFrame(int w, int h);
    ~CPixmanFrame();
    CPixmanFrame(const CPixmanFrame&) = delete;
    CPixmanFrame& operator=(const CPixmanFrame&) = delete;

    void render();

    // Milliseconds of one frame at 1280x720, the mean of `frames` frames
    // after one to warm up: the anchor that game-frame figures are divided by.
    static double MillisecondsPerFrame(int frames);

private:
    void Over(pixman_op_t op, pixman_image_t* source, int sx, int sy, int dx, int dy, int w, int h);
    void PlaceEmblem(float x, float y, float size, float degrees);

    int width, height;
    pixman_image_t *destination, *background, *character, *window, *glyphs, *emblem, *emblemMask, *fade;
    int emblemBox[4] = {};
};

}  // namespace Bench
