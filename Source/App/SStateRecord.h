#pragma once
// Framing of one object's state inside a save file. Layout, all words
// unsigned 32-bit little-endian, positions absolute in the stream:
//
//   S:  end word  = E, the position just after the record
//       for each field: check word = its own position, then the field's bytes
//   E:  first byte after the record
//
// A reader checks every check word and, whatever happened, leaves the
// stream at E, so the next record is read from its own start even when this
// one was damaged, cut short or written by a longer format. A reader never
// moves backwards: an end word that cannot be read, or that does not lie
// after the record's start, fails the record where it stands.
#include <cstdint>

namespace Vaskel {

class CFile;

struct SStateRecord {
    // Writing: S = begin(); per field putCheckWord() and the field; end(S).
    static uint32_t begin(CFile& file);
    static void putCheckWord(CFile& file);
    static void end(CFile& file, uint32_t start);

    // Reading: E = open(); per field expectCheckWord() and the field;
    // close(E, failed). open gives 0 for a record that cannot be read.
    static uint32_t open(CFile& file);
    static bool expectCheckWord(CFile& file);
    // After open: the rest of the record, up to E but never past the file's
    // end, in one read into `record`, an in-memory file at the same
    // positions, so the fields are read from memory.
    static void readRest(CFile& file, uint32_t endPosition, CFile& record);
    // 1 when the record was read without failure, else 0; the stream is at E
    // (unless E is 0: then it stays where it is).
    static int close(CFile& file, uint32_t endPosition, bool failed);
};

}  // namespace Vaskel
