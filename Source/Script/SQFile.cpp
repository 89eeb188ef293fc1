#include "Script/SQFile.h"

#include <bit>
#include <vector>

#include "App/CFile.h"
#include "App/FileByteStreams.h"
#include "App/FileReplacement.h"
#include "App/TextConversion.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptCall.h"

namespace Vaskel::Squirrel {

namespace {

constexpr uint32_t kBlockSize = 1024;
constexpr int kShiftJis = 932;

// Bytes of the character that starts with `lead` in the code page.
std::size_t characterLength(int codePage, uint8_t lead)
{
    if (codePage == kShiftJis)
        return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    if (codePage != SQFile::kDefaultCodePage) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    if ((lead & 0xFC) == 0xF8) return 5;
    if ((lead & 0xFE) == 0xFC) return 6;
    return 1;
}

// The file's bytes from the start position, read a block at a time as the
// scan needs them; bytes past the end of the data read as 0.
class CBlockReader {
public:
    explicit CBlockReader(CFile& file) : m_file(file) {}

    uint8_t at(std::size_t index)
    {
        while (index >= m_data.size() && !m_atEnd && m_data.size() < SQFile::kLongestString + kBlockSize)
            readBlock();
        return index < m_data.size() ? m_data[index] : 0;
    }
    bool isPastEnd(std::size_t index)
    {
        at(index);
        return index >= m_data.size();
    }
    const std::vector<uint8_t>& data() const { return m_data; }

private:
    void readBlock()
    {
        std::size_t had = m_data.size();
        m_data.resize(had + kBlockSize);
        uint32_t got = m_file.read(m_data.data() + had, kBlockSize);
        m_data.resize(had + got);
        if (got < kBlockSize) m_atEnd = true;
    }

    CFile& m_file;
    std::vector<uint8_t> m_data;
    bool m_atEnd = false;
};

SquirrelObject scriptString(const std::string& text)
{
    SquirrelObject value;
    value.AssignString(text.c_str());
    return value;
}

SquirrelObject scriptInteger(int32_t number)
{
    SquirrelObject value;
    value = number;
    return value;
}

}  // namespace

SQFile::SQFile(const std::string& name) : SQObject(name) {}

SQFile::~SQFile()
{
    finishFile();
}

void SQFile::registerClass(HSQUIRRELVM v)
{
    static const SScriptMethod<SQFile> methods[] = {
        {"open", &SQFile::open},
        {"isOpened", &SQFile::isOpened},
        {"setStringCodePage", &SQFile::setStringCodePage},
        {"readString", &SQFile::readString},
        {"readInteger", &SQFile::readInteger},
        {"readFloat", &SQFile::readFloat},
        {"writeString", &SQFile::writeString},
        {"writeInteger", &SQFile::writeInteger},
        {"writeFloat", &SQFile::writeFloat},
        {"getFileSize", &SQFile::getFileSize},
        {"seekStart", &SQFile::seekStart},
        {"seekEnd", &SQFile::seekEnd},
        {"seek", &SQFile::seek},
        {"getFilePosition", &SQFile::getFilePosition},
    };
    RegisterScriptClass<SQFile>(v, "SQFile", {methods});
}

CFile* SQFile::getOpenFile()
{
    return m_file && m_file->isOpened() ? m_file.get() : nullptr;
}

int SQFile::open(const char* path, int mode, int flag)
{
    finishFile();
    m_fileName = path;
    m_file = std::make_unique<CFile>();
    if (mode == 1) return openForSaving();
    if (m_file->open(m_fileName, 0, mode, flag) < 0 || !m_file->isOpened()) {
        finishFile();
        return -1;
    }
    return 0;
}

int SQFile::openForSaving()
{
    // What stands in the way of the file is known now: the save fails at
    // once instead of after every write was taken.
    m_replacement = startReplacement(m_fileName);
    std::string failure = m_replacement->CreationFailure();
    if (failure.empty() && m_file->openReplacement(*m_replacement) < 0)
        failure = failureReason(m_file->failure());
    if (failure.empty()) {
        holdOpenSave(m_fileName, *m_replacement, [this] { return finishFile(); });
        return 0;
    }
    // A save that cannot start says why; a new file made for it goes.
    m_file.reset();
    m_replacement.reset();
    reportSaveFailure(m_fileName, failure);
    return -1;
}

// Why the file being written is not complete, "" when it is.
std::string SQFile::writeFailure()
{
    if (m_file->flush() < 0 || m_file->failure() != 0) return failureReason(m_file->failure());
    return m_writeFailed ? "the saved state is not complete" : "";
}

// A save that a failed game discarded already has nothing left to finish.
bool SQFile::finishFile()
{
    if (!m_file) return true;
    const std::string failure = m_replacement ? writeFailure() : "";
    m_file->close();
    m_file.reset();
    bool finished = true;
    if (m_replacement) {
        releaseOpenSave(*m_replacement);
        if (m_replacement->IsOpen()) finished = finishReplacement(m_fileName, *m_replacement, failure);
    }
    m_replacement.reset();
    m_writeFailed = false;
    return finished;
}

int SQFile::isOpened()
{
    return getOpenFile() ? 1 : 0;
}

SquirrelObject SQFile::readString(int lineMode)
{
    CFile* file = getOpenFile();
    if (!file) return SquirrelObject();
    const uint32_t start = file->getPosition();
    CBlockReader reader(*file);
    if (reader.isPastEnd(0)) {
        file->seekStart(start);
        return SquirrelObject();
    }
    std::size_t length = 0;
    std::size_t next = 0;  // where the position goes, relative to start
    for (;;) {
        if (length >= kLongestString) {
            length = kLongestString;
            next = lineMode ? length : length + 1;
            break;
        }
        if (reader.isPastEnd(length)) {
            length = reader.data().size();
            next = lineMode ? length : length + 1;
            break;
        }
        uint8_t byte = reader.at(length);
        if (byte == 0) {
            next = length + 1;
            break;
        }
        if (lineMode && (byte == '\r' || byte == '\n')) {
            next = length;
            while (!reader.isPastEnd(next) && (reader.at(next) == '\r' || reader.at(next) == '\n')) ++next;
            break;
        }
        length += characterLength(m_codePage, byte);
    }
    length = std::min(length, reader.data().size());
    std::string bytes(reinterpret_cast<const char*>(reader.data().data()), length);
    file->seekStart(start + static_cast<uint32_t>(next));
    if (m_codePage == kDefaultCodePage) return scriptString(bytes);
    std::u16string wide;
    std::string utf8;
    if (convertToWide(m_codePage, bytes, wide) != 0 ||
        convertToMultiByte(kDefaultCodePage, wide, utf8) != 0) {
        return scriptString(bytes);
    }
    return scriptString(utf8);
}

bool SQFile::readWord(uint32_t& word)
{
    CFile* file = getOpenFile();
    if (!file) return false;
    ByteIO::CByteReader in(fileSource(*file));
    word = in.u32();
    return in.ok();
}

SquirrelObject SQFile::readInteger()
{
    uint32_t word = 0;
    if (!readWord(word)) return SquirrelObject();
    return scriptInteger(static_cast<int32_t>(word));
}

SquirrelObject SQFile::readFloat()
{
    uint32_t word = 0;
    if (!readWord(word)) return SquirrelObject();
    HSQUIRRELVM v = BindingVm();
    SquirrelObject value;
    if (!v) return value;
    sq_pushfloat(v, std::bit_cast<float>(word));
    value.AttachToStackObject(-1);
    sq_pop(v, 1);
    return value;
}

// The open file while later writes can still count, else null: once the
// file has failed, or a failed game discarded it, it can no longer replace
// anything, so every later write answers -1 too.
CFile* SQFile::getWritableFile()
{
    if (m_writeFailed || (m_replacement && !m_replacement->IsOpen())) return nullptr;
    return getOpenFile();
}

// A script's write goes to the disk at once, so that a full disk refuses it
// here, where the script sees the answer, and not unseen when the file is
// finished. The flush also answers for what engine objects wrote into the
// file before.
int SQFile::answerWrite(CFile& file, bool written)
{
    if (written && file.flush() == 0) return 0;
    m_writeFailed = true;
    return -1;
}

int SQFile::writeString(const char* text, int withTerminator)
{
    CFile* file = getWritableFile();
    if (!file) return -1;
    std::string bytes = text;
    if (m_codePage != kDefaultCodePage) {
        std::u16string wide;
        std::string converted;
        if (convertToWide(kDefaultCodePage, bytes, wide) == 0 &&
            convertToMultiByte(m_codePage, wide, converted) == 0) {
            bytes = std::move(converted);
        }
    }
    if (withTerminator) bytes.push_back('\0');
    if (bytes.empty()) return 0;
    return answerWrite(*file, writerOf(*file).bytes(bytes.data(), bytes.size()));
}

int SQFile::writeInteger(int value)
{
    CFile* file = getWritableFile();
    if (!file) return -1;
    return answerWrite(*file, writerOf(*file).i32(value));
}

int SQFile::writeFloat(float value)
{
    return writeInteger(std::bit_cast<int32_t>(value));
}

// A failed open leaves the object acting as one without a file: neutral 0.
int SQFile::getFileSize()
{
    return getOpenFile() ? static_cast<int>(m_file->getSize()) : 0;
}
int SQFile::seekStart(int position)
{
    return getOpenFile() ? m_file->seekStart(static_cast<uint32_t>(position)) : 0;
}
int SQFile::seekEnd(int offset)
{
    return getOpenFile() ? m_file->seekEnd(offset) : 0;
}
int SQFile::seek(int offset)
{
    return getOpenFile() ? m_file->seek(offset) : 0;
}
int SQFile::getFilePosition()
{
    return getOpenFile() ? static_cast<int>(m_file->getPosition()) : 0;
}

}  // namespace Vaskel::Squirrel
