#pragma once
// A frame that belongs to a task: the task on top of the application's
// task stack when it was built. Its stamp, the core's system time at
// construction, orders draw entries of equal priority.
#include <cstdint>
#include <string>

#include "App/CFrame.h"

namespace Vurne {
class ICamera;
}

namespace Vaskel {

class CTask;

class CTaskObject : public CFrame {
public:
    CTaskObject();
    explicit CTaskObject(const std::string& name);

    uint32_t getStamp() const { return m_stamp; }
    CTask* getTask() const { return m_task; }

    virtual bool isCamera() { return false; }
    virtual Vurne::ICamera* getCamera() { return nullptr; }
    // The engine object behind this one (script objects answer with the
    // object they wrap); frame links attach to its frame.
    virtual CTaskObject* getEngineObject() { return this; }
    virtual void onTaskTerminate() {}
    // The per-frame advance of the object's animations; 0.
    virtual int update() { return 0; }
    virtual void setTask(CTask* task) { m_task = task; }

private:
    void attachToApplication();

    uint32_t m_stamp = 0;
    CTask* m_task = nullptr;
};

}  // namespace Vaskel
