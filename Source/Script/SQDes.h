#pragma once
// SQDes: development support for scripts. It asks the main loop for a soft
// reset, draws debug text and reports the measured frame rate; the queries
// about dropped files and logs answer with fixed results. It joins no task list.
#include <string>

#include "App/CTaskObject.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQDes : public CTaskObject {
public:
    explicit SQDes(const std::string& name) : CTaskObject(name) {}

    // Defines the script class "SQDes": a constructor that takes the name and 12 methods.
    static void registerClass(HSQUIRRELVM v);

    int update() override { return m_runState; }

    void reset();
    void setRunFileName(const char* name) { m_runFileName = name; }
    int isDroppedFile() { return 0; }
    const char* getDroppedFileName() { return nullptr; }
    const char* getLatestDroppedFileName() { return nullptr; }
    void setLatestDroppedFileName(const char*) {}
    void clearLog() {}
    int getRunStates() { return m_runState; }
    void drawDebugString(int x, int y, float r, float g, float b, const char* text);
    float getDetectFps();
    void printLogWarning(const char*) {}
    void printLogError(const char*) {}

private:
    std::string m_runFileName;
    int m_runState = 1;
};

}  // namespace Vaskel::Squirrel
