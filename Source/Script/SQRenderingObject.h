#pragma once
// SQRenderingObject: base of the drawn script objects. The object joins the
// object list and the draw list (priority 0, the task's default render
// target) of the task on top of the stack when it is made, and leaves both
// before its render target is given back. Without a task it joins nothing.
// It keeps the erase flag and writes the first block of a saved state: a
// 32-bit end position, into the file of an SQFile found by name in the task.
#include <string>

#include "App/CRenderingTaskObject.h"
#include "Script/ScriptCall.h"

namespace Vaskel {
class CFile;
}

namespace Vaskel::Squirrel {

class SQRenderingObject : public CRenderingTaskObject {
public:
    explicit SQRenderingObject(const std::string& name);
    ~SQRenderingObject() override;

    virtual void setErase(int erase) { m_erase = erase; }
    virtual int getErase() { return m_erase; }
    // The base block of the object's saved state in the named SQFile's
    // stream: 1, or 0 when the task has no SQFile of that name with a file.
    virtual int serialize(const char* fileObjectName);
    virtual int deserialize(const char* fileObjectName);
    // The object's draw priority in its task (the largest integer without an entry).
    virtual void setPriority(int priority);
    virtual int getPriority();

    // The file of the task's SQFile named name, or null.
    CFile* findStream(const char* name);

private:
    int m_erase = 0;
};

// The script methods of this class, for a drawn class that offers all six
// ahead of its own (the sprite classes place them among their own rows):
//     RegisterScriptClass<SQLine>(v, "SQLine", {renderingObjectMethods<SQLine>(), methods});
template <class T>
std::span<const SScriptMethod<T>> renderingObjectMethods()
{
    static const SScriptMethod<T> methods[] = {
        {"setPriority", &SQRenderingObject::setPriority}, {"getPriority", &SQRenderingObject::getPriority},
        {"setErase", &SQRenderingObject::setErase},       {"getErase", &SQRenderingObject::getErase},
        {"serialize", &SQRenderingObject::serialize},     {"deserialize", &SQRenderingObject::deserialize},
    };
    return methods;
}

}  // namespace Vaskel::Squirrel
