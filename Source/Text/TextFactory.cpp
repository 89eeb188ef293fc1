/*
 * Picks one of three text classes by number and builds it with an empty string and the
 * application's current screen size.
 */
#include "Text/TextFactory.h"

#include "App/CApp.h"
#include "Text/CText.h"
#include "Text/CTextEnglish.h"
#include "Text/CTextVertical.h"

namespace Vaskel {

namespace {
constexpr int32_t kEnglishText = 1;
constexpr int32_t kVerticalText = 2;
}  // namespace

CText* createText(int32_t kind)
{
    CApp* app = CApp::instance;
    // With no application instance, width and height are both 0.
    const int width = app ? app->screenWidth : 0;
    const int height = app ? app->screenHeight : 0;
    if (kind == kEnglishText) return new CTextEnglish("", width, height);
    if (kind == kVerticalText) return new CTextVertical("", width, height);
    return new CText("", width, height);
}

}  // namespace Vaskel
