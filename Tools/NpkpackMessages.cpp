/*
 * Turns npkpack's failures into lines on standard error. Mounting joins the archive's name to the
 * phrase for the reader's answer and prints both through fail, but returns that answer rather than
 * the exit status.
 */
#include "NpkpackMessages.h"

#include <cstdio>

namespace NpkpackMessages {

int fail(const std::string& message)
{
    std::fprintf(stderr, "npkpack: %s\n", message.c_str());
    return kExitFailure;
}

std::string printable(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        // The unsigned type keeps bytes from 0x80 up out of this test, so UTF-8 names pass
        // unchanged, while a newline becomes \x0A.
        if (c < 0x20 || c == 0x7F) {
            // Holds the backslash, the x, two hex digits and the closing zero.
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const char* describeResult(int result)
{
    // Each phrase continues a sentence that starts with the archive's name; codes without their
    // own case share the general one.
    switch (result) {
        case Vurne::kArchiveCannotOpen:
            return "cannot be opened";
        case Vurne::kArchiveNotReadable:
            return "is not a readable archive (damaged, or packed with another key)";
        case Vurne::kArchiveStopped:
            return "is closed";
        case Vurne::kArchiveOutOfRange:
            return "has a position or block out of range";
        case Vurne::kArchiveReadFailed:
            return "cannot be read (the file is cut short or a read failed)";
        case Vurne::kArchiveBadBlock:
            return "has a damaged block (its contents do not decode or do not match their checksum)";
        case Vurne::kArchiveBufferTooSmall:
            return "is too large to hold in memory";
        default:
            return "cannot be read";
    }
}

int mountForReading(Vurne::CArchiveList& list, const Vurne::ArchiveKey& key, const std::string& archive)
{
    const int result = list.mountArchive(archive, key);
    if (result != Vurne::kArchiveOk) fail(archive + " " + describeResult(result));
    return result;
}

}  // namespace NpkpackMessages
