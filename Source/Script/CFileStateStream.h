#pragma once
// A state stream over an engine file (the file of a script's file object).
#include "App/CFile.h"
#include "Script/IStateStream.h"

namespace Vaskel::Squirrel {

class CFileStateStream : public IStateStream {
public:
    explicit CFileStateStream(CFile& file) : file(file) {}
    uint32_t read(void* buffer, uint32_t count) override { return file.read(buffer, count); }
    uint32_t write(const void* bytes, uint32_t count) override { return file.write(bytes, count); }
    int seekStart(uint32_t position) override { return file.seekStart(position); }
    uint32_t getPosition() override { return file.getPosition(); }
    uint32_t getSize() override { return file.getSize(); }
    int flush() override { return file.flush(); }

private:
    CFile& file;
};

}  // namespace Vaskel::Squirrel
