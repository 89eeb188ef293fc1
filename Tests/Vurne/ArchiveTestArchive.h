/*
 * Builds complete encrypted archives in memory from plain structs, so a test can describe a good
 * or a damaged file and hand the bytes to the reader. Data is packed into blocks, raw or
 * compressed, blocks into entries, and entries into an archive whose build() lays out the header,
 * the enciphered index and the enciphered blocks in that order. The helpers fill in matching
 * sizes; a test then overwrites a field, or sets a fixed flag beside its value, before it calls
 * build().
 */
#pragma once
// Hand-made archives for the reader's tests: every field of the header, the
// index and the block records can be set to any value, including impossible
// ones, and the bytes are enciphered as the format says.
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/ArchiveReader.h"

namespace ArchiveTest {

using Bytes = std::vector<uint8_t>;

struct SBlock {
    Bytes plain;  // the stored bytes before enciphering (data and padding)
    uint32_t storedSize = 0, compressedSize = 0, decodedSize = 0;
    bool fixedOffset = false;
    uint64_t offset = 0;
};

struct SEntry {
    std::string name;
    uint8_t flag = 0;
    uint32_t size = 0;
    std::vector<SBlock> blocks;
    bool fixedBlockCount = false;
    uint32_t blockCount = 0;
};

inline uint32_t roundUp16(uint32_t n)
{
    return (n + 15u) & ~15u;
}

inline Bytes text(size_t size, uint32_t seed = 1)
{
    static const char* words[] = {"the ",  "quick ", "brown ", "fox ", "jumps ",
                                  "over ", "a ",     "lazy ",  "dog\n"};
    Bytes out;
    uint32_t state = seed;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        // Upper bits choose the word, as the low bits of such a generator repeat after a few
        // steps.
        const char* word = words[(state >> 16) % 9];
        while (*word && out.size() < size) out.push_back(static_cast<uint8_t>(*word++));
    }
    return out;
}

// Xorshift output hardly compresses, so compressedBlock() keeps it raw. The seed must not be 0,
// since a zero state stays zero and would yield only zero bytes.
inline Bytes noise(size_t size, uint32_t seed = 1)
{
    Bytes out(size);
    uint32_t state = seed;
    for (auto& b : out) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        b = static_cast<uint8_t>(state);
    }
    return out;
}

// A block stored as it is.
inline SBlock rawBlock(const Bytes& data)
{
    SBlock block;
    block.plain = data;
    block.decodedSize = block.compressedSize = static_cast<uint32_t>(data.size());
    block.storedSize = roundUp16(block.decodedSize);
    block.plain.resize(block.storedSize, 0xAA);  // padding content does not matter
    return block;
}

// A block holding a zstd frame of `data`, or `data` raw when the frame is not smaller.
inline SBlock compressedBlock(const Bytes& data)
{
    SBlock block;
    block.plain.resize(ZSTD_compressBound(data.size()));
    const size_t size = ZSTD_compress(block.plain.data(), block.plain.size(), data.data(), data.size(), 3);
    // A zstd error code is a size_t near the top of its range, so a failed call takes this raw
    // path too, as does empty data, where any size is at least 0.
    if (size >= data.size()) return rawBlock(data);
    block.plain.resize(size);
    block.compressedSize = static_cast<uint32_t>(size);
    block.decodedSize = static_cast<uint32_t>(data.size());
    block.storedSize = roundUp16(block.compressedSize);
    block.plain.resize(block.storedSize, 0x55);
    return block;
}

// An entry read in 128 KiB blocks, each compressed or raw as asked.
inline SEntry blockEntry(const std::string& name, const Bytes& data, bool compressed)
{
    SEntry entry;
    entry.name = name;
    entry.size = static_cast<uint32_t>(data.size());
    // 300000 bytes give blocks of 131072, 131072 and 37856 bytes; empty data gives an entry with
    // no blocks.
    for (size_t at = 0; at < data.size(); at += Vurne::kArchiveBlockSize) {
        const Bytes part(data.begin() + at,
                         data.begin() + std::min(data.size(), at + Vurne::kArchiveBlockSize));
        entry.blocks.push_back(compressed ? compressedBlock(part) : rawBlock(part));
    }
    return entry;
}

// Flag 1 goes with exactly one block, whatever the length, so empty data still gets a block here,
// unlike in blockEntry().
inline SEntry wholeEntry(const std::string& name, const Bytes& data, bool compressed)
{
    SEntry entry;
    entry.name = name;
    entry.flag = 1;
    entry.size = static_cast<uint32_t>(data.size());
    entry.blocks.push_back(compressed ? compressedBlock(data) : rawBlock(data));
    return entry;
}

struct SArchive {
    std::string magic = "NPK3";
    uint32_t version = 1;
    uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    std::vector<SEntry> entries;
    bool fixedEntryCount = false;
    uint32_t entryCount = 0;
    bool fixedIndexSize = false;
    uint32_t indexSize = 0;
    Bytes indexTail;  // bytes after the last record (left plain when under 16)
    Vurne::ArchiveKey key = Vurne::developmentArchiveKey();

    // Writes the low bytes, least significant first: 0x1234 in 2 bytes becomes 34 12, and higher
    // bits are dropped.
    static void put(Bytes& out, uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    Bytes indexBytes(uint64_t firstBlockOffset) const
    {
        Bytes index;
        uint64_t offset = firstBlockOffset;
        for (const SEntry& entry : entries) {
            index.push_back(entry.flag);
            put(index, entry.name.size(), 2);
            index.insert(index.end(), entry.name.begin(), entry.name.end());
            put(index, entry.size, 4);
            index.insert(index.end(), 32, 0xEE);
            put(index, entry.fixedBlockCount ? entry.blockCount : entry.blocks.size(), 4);
            for (const SBlock& block : entry.blocks) {
                put(index, block.fixedOffset ? block.offset : offset, 8);
                put(index, block.storedSize, 4);
                put(index, block.compressedSize, 4);
                put(index, block.decodedSize, 4);
                // The running offset follows the bytes really written, not storedSize or a fixed
                // offset, so a false value in one record leaves the places of later blocks right.
                offset += block.plain.size();
            }
        }
        index.insert(index.end(), indexTail.begin(), indexTail.end());
        return index;
    }

    Bytes build() const
    {
        // The index holds block offsets that depend on its own length. Its numbers have fixed
        // widths, so a first pass from offset 0 already has the final length. One entry named
        // a.txt with one block takes 48 + 20 = 68 bytes, and its block starts at 32 + 68 = 100.
        const size_t indexLength = indexBytes(0).size();
        Bytes index = indexBytes(32 + indexLength);
        const uint8_t* keyBytes = key.data();
        Vurne::aesCbcEncrypt(keyBytes, iv, index.data(), index.size());
        Bytes out(magic.begin(), magic.end());
        // Any other length of magic is padded or cut to 4, keeping the header at 32 bytes.
        out.resize(4, 0);
        put(out, version, 4);
        out.insert(out.end(), iv, iv + 16);
        put(out, fixedEntryCount ? entryCount : entries.size(), 4);
        put(out, fixedIndexSize ? indexSize : index.size(), 4);
        out.insert(out.end(), index.begin(), index.end());
        for (const SEntry& entry : entries)
            for (const SBlock& block : entry.blocks) {
                Bytes stored = block.plain;
                Vurne::aesCbcEncrypt(keyBytes, iv, stored.data(), stored.size());  // each block its own chain
                out.insert(out.end(), stored.begin(), stored.end());
            }
        return out;
    }
};

}  // namespace ArchiveTest
