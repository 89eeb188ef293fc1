#pragma once
// CSprite: a picture drawn by a task: a rectangle of a texture, faded and
// scaled by tweens, drawn through the graphics device's sprite object. The
// fade's scaled value is the sprite's opacity (0..1). Holds one reference
// to its texture and to its render object.
#include "App/CRenderingTaskObject.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Vector2D.h"

namespace Vurne {
class ISpriteObject;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CSprite : public CRenderingTaskObject {
public:
    CSprite();
    // Shows texture; takes a reference to it (null: no texture).
    explicit CSprite(Vurne::ITexture* texture);
    // Shows the rectangle (x, y, w, h) of texture; the vector is not used.
    CSprite(Vurne::ITexture* texture, const Vurne::Vector2D& unused, const int sourceRect[4]);
    ~CSprite() override;

    // Builds the render object for the texture; 0, or -1 without a device.
    int create();
    // The texture, or null; no reference added.
    virtual Vurne::ITexture* getTexture() { return m_texture; }

    // Hands the drawing settings to the render object.
    void commit(int flag);
    void markFadeChanged() { m_fadeChanged = true; }

    int update() override;
    int prepareRender() override;
    int render() override;

    CTweenValue1D fade;   // opacity
    CTweenValue2D scale;  // (1, 1) at rest
    int commitFlag = 1;

protected:
    // Takes a reference to texture and gives back the one to the previous texture.
    void setTexture(Vurne::ITexture* texture);

private:
    Vurne::ITexture* m_texture = nullptr;
    Vurne::ISpriteObject* m_renderObject = nullptr;
    int m_sourceRect[4] = {0, 0, 0, 0};
    bool m_fadeChanged = true;
};

}  // namespace Vaskel
