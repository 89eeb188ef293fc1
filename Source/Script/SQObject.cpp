/*
 * Ties an object's place in its task's list to its lifetime: joined on construction, left on
 * destruction.
 */
#include "Script/SQObject.h"

#include "App/CTask.h"

namespace Vaskel::Squirrel {

SQObject::SQObject(const std::string& name) : CTaskObject(name)
{
    if (CTask* task = getTask()) task->addObject(this);
}

SQObject::~SQObject()
{
    if (CTask* task = getTask()) task->removeObject(this);
}

}  // namespace Vaskel::Squirrel
