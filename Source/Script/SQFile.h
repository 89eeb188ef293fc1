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
namespace Platform {
class CFileReplacement;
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

    // Mode 1 writes a new file beside the file (named after it with a
    // random part, never one that was there; the save folder made when
    // missing); the new file replaces the old one when this object
    // opens another file or goes away, and only when every write (its own
    // and those of the objects that save their state into it) succeeded, so
    // a failed save never destroys the previous one. A game that ends
    // normally finishes an open save too; one that fails discards it
    // (discardOpenSaves in App/FileReplacement.h). A save that fails says
    // so on standard error. The script learns it too: open answers -1 when
    // what stands where the file goes is no regular file (a folder, a FIFO,
    // a device) or a file the game may not write, and the write methods put
    // their bytes on the disk at once, so the write that meets a full disk
    // (or the file size limit), and every write after any failure in the
    // file, answers -1.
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
    // A save through the open file failed: the file being written is dropped
    // instead of replacing the old one.
    void markWriteFailed() { m_writeFailed = true; }

private:
    // Closes the open file; a file written beside its target replaces it
    // now. False when that replacement failed.
    bool finishFile();
    int openForSaving();
    std::string writeFailure();
    bool readWord(uint32_t& word);
    CFile* getWritableFile();
    int answerWrite(CFile& file, bool written);

    std::string m_fileName;
    std::unique_ptr<CFile> m_file;
    std::unique_ptr<Platform::CFileReplacement> m_replacement;  // while a save is open
    bool m_writeFailed = false;
    int m_codePage = kDefaultCodePage;
};

}  // namespace Vaskel::Squirrel
