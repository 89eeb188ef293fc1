// The io library: files as streams, and loading, running and writing closure
// streams and script files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "StdlibTestVm.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace {

using TestFiles::readText;

// Resolves a name among the stored test vectors. The tests below read their inputs and expected
// outputs from there and write only into their own temporary directory.
std::filesystem::path vectorFile(const char* name)
{
    return TestPaths::dataDir() / "squirrel-vectors" / name;
}

// googletest builds a fresh fixture for each test, so a test starts with its own VM and can leave
// values on the VM's stack without cleaning up.
class StdlibIoTest : public ::testing::Test {
protected:
    std::filesystem::path dir = TestPaths::makeTempDir("stdlib-io");
    StdlibTestVm vm{true};
};

TEST_F(StdlibIoTest, FileRoundTripThroughStreamMethods)
{
    std::string path = (dir / "numbers.bin").string();
    ASSERT_TRUE(vm.call("file", {path.c_str(), "wb"})) << vm.lastError();
    // The new stream is on the top of the stack. Its absolute index stays right while later calls
    // push their results above it, which an index of -1 would not.
    SQInteger out = sq_gettop(vm.v);
    // The format code is passed as an integer, because a character literal in a script is an
    // integer too.
    ASSERT_TRUE(vm.method(out, "writen", {0x01020304, SQInteger{'i'}}));
    ASSERT_TRUE(vm.method(out, "writen", {1.5f, SQInteger{'f'}}));
    ASSERT_TRUE(vm.method(out, "flush"));
    EXPECT_EQ(vm.integer(), 1);
    ASSERT_TRUE(vm.method(out, "close"));
    // The integer is stored low byte first as 04 03 02 01, and 1.5f, whose bits are 0x3FC00000, as
    // 00 00 C0 3F. The explicit length of 8 is needed because the literal holds zero bytes, at
    // which a plain C string would end.
    EXPECT_EQ(readText(dir / "numbers.bin"), std::string("\x04\x03\x02\x01\x00\x00\xC0\x3F", 8));

    ASSERT_TRUE(vm.call("file", {path.c_str(), "rb"})) << vm.lastError();
    SQInteger in = sq_gettop(vm.v);
    ASSERT_TRUE(vm.method(in, "len"));
    EXPECT_EQ(vm.integer(), 8);
    ASSERT_TRUE(vm.method(in, "readn", {SQInteger{'i'}}));
    EXPECT_EQ(vm.integer(), 0x01020304);
    ASSERT_TRUE(vm.method(in, "tell"));
    EXPECT_EQ(vm.integer(), 4);
    // The position is 4 of 8, so a request for 100 bytes gives the 4 that remain. A short read
    // into a blob is not an error.
    ASSERT_TRUE(vm.method(in, "readblob", {100}));
    EXPECT_EQ(sqstd_getblobsize(vm.v, -1), 4);
    // Nothing is left to read, and a number, unlike a blob, cannot be read in part, so even one
    // byte is an error.
    EXPECT_FALSE(vm.method(in, "readn", {SQInteger{'b'}}));
    EXPECT_EQ(vm.lastError(), "io error");
    ASSERT_TRUE(vm.method(in, "eos"));
    EXPECT_EQ(vm.integer(), 1);
    // Counted from the end, -4 leads to position 8 - 4 = 4, where the float starts.
    ASSERT_TRUE(vm.method(in, "seek", {-4, SQInteger{'e'}}));
    ASSERT_TRUE(vm.method(in, "readn", {SQInteger{'f'}}));
    EXPECT_EQ(vm.number(), 1.5f);
}

TEST_F(StdlibIoTest, ClosedFileIsAnError)
{
    std::string path = (dir / "closed.txt").string();
    ASSERT_TRUE(vm.call("file", {path.c_str(), "w"}));
    SQInteger f = sq_gettop(vm.v);
    ASSERT_TRUE(vm.method(f, "close"));
    // The script object outlives the open file, so its methods have to notice the closed state and
    // raise an error.
    EXPECT_FALSE(vm.method(f, "writen", {1, SQInteger{'b'}}));
    EXPECT_EQ(vm.lastError(), "the stream is invalid");
    EXPECT_TRUE(vm.method(f, "close")) << "closing twice is harmless";
}

TEST_F(StdlibIoTest, MissingFileCannotBeOpened)
{
    // The directory "missing" is not created, so the path cannot be opened.
    std::string path = (dir / "missing" / "x.txt").string();
    EXPECT_FALSE(vm.call("file", {path.c_str(), "r"}));
    EXPECT_EQ(vm.lastError(), "cannot open file");
    EXPECT_FALSE(vm.call("file", {path.c_str(), "not a mode"}));
    EXPECT_FALSE(vm.call("loadfile", {path.c_str()}));
    // loadfile words its error differently from the file constructor above.
    EXPECT_EQ(vm.lastError(), "cannot open the file");
}

TEST_F(StdlibIoTest, StandardStreamsAndOpenedFilesAreFiles)
{
    std::string path = (dir / "typed.txt").string();
    ASSERT_TRUE(vm.run("local f = file(\"" + path +
                       "\", \"w\")\n"
                       "print(typeof f + typeof stdout + typeof stdin + typeof stderr)\n"
                       "print(\" \" + (f instanceof stream) + \" \" + (stdout instanceof file))"))
        << vm.lastError();
    EXPECT_EQ(vm.output, "filefilefilefile true true");
}

TEST_F(StdlibIoTest, LoadsAClosureStreamAndWritesItBackUnchanged)
{
    std::string source = vectorFile("stdlib_format.cnut").string();
    ASSERT_TRUE(vm.call("loadfile", {source.c_str()})) << vm.lastError();
    SQInteger closure = sq_gettop(vm.v);
    EXPECT_EQ(vm.type(), OT_CLOSURE);

    std::string copy = (dir / "copy.cnut").string();
    // Slot hands over the value at a stack index, here the loaded closure, rather than the index
    // as a number.
    ASSERT_TRUE(vm.call("writeclosuretofile", {copy.c_str(), Slot{closure}})) << vm.lastError();
    EXPECT_EQ(readText(copy), readText(source));

    // sq_call expects the closure and then its arguments. The root table serves as "this", which
    // is counted as the one argument.
    sq_push(vm.v, closure);
    sq_pushroottable(vm.v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(vm.v, 1, SQFalse, SQFalse))) << vm.lastError();
    EXPECT_EQ(vm.output, readText(vectorFile("stdlib_format.out")));
}

TEST_F(StdlibIoTest, DofileRunsAClosureStreamWithTheCallersThis)
{
    std::string source = vectorFile("stdlib_format.cnut").string();
    ASSERT_TRUE(vm.call("dofile", {source.c_str()})) << vm.lastError();
    EXPECT_EQ(vm.output, readText(vectorFile("stdlib_format.out")));
}

TEST_F(StdlibIoTest, CorruptClosureStreamIsAnError)
{
    std::string bytes = readText(vectorFile("stdlib_format.cnut"));
    // The stream object is a temporary, destroyed at the end of this statement. That flushes and
    // closes the file before the script functions open it.
    std::ofstream(dir / "cut.cnut", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::string path = (dir / "cut.cnut").string();
    EXPECT_FALSE(vm.call("loadfile", {path.c_str()}));
    EXPECT_FALSE(vm.call("dofile", {path.c_str()}));
}

TEST_F(StdlibIoTest, WriteclosuretofileNeedsAScriptClosure)
{
    std::string path = (dir / "native.cnut").string();
    sq_pushroottable(vm.v);
    sq_pushstring(vm.v, "print", -1);
    // sq_get replaces the key on the top with the value found in the root table, so the native
    // function print is now at the top.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(vm.v, -2)));
    EXPECT_FALSE(vm.call("writeclosuretofile", {path.c_str(), Slot{sq_gettop(vm.v)}}));
}

TEST_F(StdlibIoTest, DofileRunsSourceTextInAnyEncodingWithTheCallersThis)
{
    const std::string body = "return tag + \" \xC3\xA9\"";
    std::string utf16le("\xFF\xFE", 2);
    std::string utf16be("\xFE\xFF", 2);
    // Widens the ASCII part to two bytes a character, with the zero byte second in little endian
    // and first in big endian.
    for (char c : std::string("return tag + \" ")) {
        utf16le += std::string{c, '\0'};
        utf16be += std::string{'\0', c};
    }
    // The accented letter is two bytes in UTF-8 but the single unit 00E9 in UTF-16, so it cannot
    // go through the loop. The closing quote, 0022, follows it.
    utf16le += std::string("\xE9\x00\x22\x00", 4);
    utf16be += std::string("\x00\xE9\x00\x22", 4);
    const std::pair<const char*, std::string> files[] = {
        {"plain.nut", body}, {"bom8.nut", "\xEF\xBB\xBF" + body}, {"le.nut", utf16le}, {"be.nut", utf16be}};
    for (const auto& [name, bytes] : files) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        std::string path = (dir / name).string();
        // The output gathers over runs, so it is emptied for each file to be compared on its own.
        vm.output.clear();
        ASSERT_TRUE(vm.run("tag <- \"root\"; print(dofile(\"" + path + "\"))"))
            << name << ": " << vm.lastError();
        EXPECT_EQ(vm.output, "root \xC3\xA9") << name;
    }
}

TEST_F(StdlibIoTest, LoadfileReportsCompileErrors)
{
    // The declaration lacks a name, which is a syntax error.
    std::ofstream(dir / "bad.nut") << "local = 1";
    std::string path = (dir / "bad.nut").string();
    EXPECT_FALSE(vm.call("loadfile", {path.c_str()}));
    EXPECT_FALSE(vm.lastError().empty());
}

TEST_F(StdlibIoTest, WrittenClosureRunsAgainAfterLoading)
{
    std::string path = (dir / "f.cnut").string();
    // The function goes to the file and back within one script, and the loaded closure is called
    // at once: 6 * 7 prints 42.
    ASSERT_TRUE(vm.run("writeclosuretofile(\"" + path +
                       "\", function() { return 6 * 7 })\n"
                       "print(loadfile(\"" +
                       path + "\")())"))
        << vm.lastError();
    EXPECT_EQ(vm.output, "42");
}

}  // namespace
