#pragma once
// SQFile: the script class through which scripts read and write their own
// files (save games and the data beside them). Strings are converted between
// the scripts' UTF-8 and the object's code page (65001 unless set). Its open
// file is also the stream that the script-state file and the engine objects'
// saved states use, found by the object's name in its task.
#include <memory>
#include <string>

#include "Script/SQObject.h"
#include "Script/SquirrelObject.h"
#include "squirrel.h"

namespace Vaskel {
class CFile;
}

namespace Vaskel::Squirrel {

class SQFile : public SQObject {
public:
    static constexpr int kDefaultCodePage = 65001;
    static constexpr std::size_t kLongestString = 1024 * 1024;  // bytes one readString scans

    explicit SQFile(const std::string& name);
    ~SQFile() override;
    SQFile(const SQFile&) = delete;
    SQFile& operator=(const SQFile&) = delete;

    // Defines the script class "SQFile": a constructor that takes the name and 14 methods.
    static void registerClass(HSQUIRRELVM v);

    int open(const char* path, int mode, int flag);
    int isOpened();
    void setStringCodePage(int codePage) { m_codePage = codePage; }
    SquirrelObject readString(int lineMode);
    SquirrelObject readInteger();
    SquirrelObject readFloat();
    int writeString(const char* text, int withTerminator);
    int writeInteger(int value);
    int writeFloat(float value);
    int getFileSize();
    int seekStart(int position);
    int seekEnd(int offset);
    int seek(int offset);
    int getFilePosition();

    // The file while it is open, else null.
    CFile* getOpenFile();

private:
    bool readWord(uint8_t (&bytes)[4]);
    int writeBytes(const void* bytes, uint32_t count);

    std::string m_fileName;
    std::unique_ptr<CFile> m_file;
    int m_codePage = kDefaultCodePage;
};

}  // namespace Vaskel::Squirrel
