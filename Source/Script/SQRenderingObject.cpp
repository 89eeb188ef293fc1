/*
 * Keeps a drawn object in two lists of its task and frames its saved state. Both state methods
 * reach the file through findStream, so the SQFile must be open and belong to the same task.
 */
#include "Script/SQRenderingObject.h"

#include "App/CFile.h"
#include "App/CTask.h"
#include "App/StateValues.h"
#include "Script/SQFile.h"

namespace Vaskel::Squirrel {

SQRenderingObject::SQRenderingObject(const std::string& name) : CRenderingTaskObject(name)
{
    if (CTask* task = getTask()) {
        task->addObject(this);
        task->addDrawObject(this, 0);
    }
}

SQRenderingObject::~SQRenderingObject()
{
    if (CTask* task = getTask()) {
        task->removeDrawObject(this);
        task->removeObject(this);
    }
}

CFile* SQRenderingObject::findStream(const char* name)
{
    CTask* task = getTask();
    if (!task || !name) return nullptr;
    // An object of that name but another class gives null here, like a missing one.
    auto* fileObject = dynamic_cast<SQFile*>(task->findObject(name));
    return fileObject ? fileObject->getOpenFile() : nullptr;
}

int SQRenderingObject::serialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    // The end is unknown until written, so the start holds its place: from position 100 the word
    // takes 100 to 103, is rewritten as 104, and the last seek lets later data follow it.
    const uint32_t start = file->getPosition();
    writeU32(*file, start);
    const uint32_t end = file->getPosition();
    file->seekStart(start);
    writeU32(*file, end);
    file->seekStart(end);
    return 1;
}

int SQRenderingObject::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    uint32_t end = 0;
    if (!readU32(*file, end)) return 0;  // a short read is a failed record
    if (file->getPosition() != end) file->seekStart(end);
    return 1;
}

void SQRenderingObject::setPriority(int priority)
{
    if (CTask* task = getTask()) task->setPriority(this, priority);
}

int SQRenderingObject::getPriority()
{
    CTask* task = getTask();
    return task ? task->getPriority(this) : CTask::kNoPriority;
}

}  // namespace Vaskel::Squirrel
