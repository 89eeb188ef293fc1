#include "App/CApp.h"

namespace Vaskel {

CApp* CApp::instance = nullptr;

CApp::CApp(const std::string& windowName, int width, int height)
    : CObject(windowName), screenWidth(width), screenHeight(height)
{
}

CApp::~CApp()
{
    if (instance == this) instance = nullptr;
}

}  // namespace Vaskel
