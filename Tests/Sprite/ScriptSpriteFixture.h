#pragma once
// Runs script text on the application's script host over the sprite
// fixture: what script calls answer, the error texts they raise, and frames
// drawn the way the application draws them.
#include <string>

#include "SpriteFixture.h"

class ScriptSpriteFixture : public SpriteFixture {
protected:
    // Runs script text: "" or the error text. The helpers show(value) and
    // fails(function) are defined for it.
    std::string run(const std::string& source);
    // The text of the script expression after the setup script, or "error: ...".
    std::string eval(const std::string& setup, const std::string& expression);
    // A frame as the application draws it, on an opaque black screen; the back buffer.
    Vurne::ITexture* frame();
    // The object of the main task named name as class T, or null.
    template <class T>
    T* object(const char* name)
    {
        return dynamic_cast<T*>(mainTask().findObject(name));
    }
    // SQMATH_RET_1 .. SQMATH_RET_n joined by commas (after the setup script).
    std::string results(const std::string& setup, int count);
};
