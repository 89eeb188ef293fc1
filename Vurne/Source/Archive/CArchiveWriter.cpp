/*
 * Collects named entries and packs them into one enciphered archive file. addData and addFile only
 * register sources; write does the work, sending everything through writeTo into a replacement
 * file that is committed once the output has closed without error. writeTo works out the index
 * size first, writes the blocks behind the room left for header and index, and fills that room
 * last. encodeBlock turns each piece of an entry into its stored form and the record that the
 * index keeps of it.
 */
#include "Vurne/Archive/CArchiveWriter.h"

#include <sys/random.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ByteIO/CByteWriter.h"
#include "Platform/CCheckedOutput.h"
#include "Platform/CFileReplacement.h"
#include "Platform/RegularFileReading.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/Archive/Xxh64.h"

namespace Vurne {

using Platform::CCheckedOutput;
using Platform::CFileReplacement;

namespace {

constexpr int kCompressionLevel = 3;

using SourceStream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A packed file's source, opened as every read by path is: a FIFO put
// where a file was listed is refused, never waited on. Null when it cannot
// be read.
SourceStream openSource(const std::string& path)
{
    std::string failure;
    const int descriptor = Platform::openRegularFileForReading(path, failure);
    std::FILE* stream = descriptor >= 0 ? ::fdopen(descriptor, "rb") : nullptr;
    // A failed fdopen does not take over the descriptor, so it is closed here; after success
    // fclose closes both.
    if (!stream && descriptor >= 0) ::close(descriptor);
    return SourceStream(stream, std::fclose);
}

// Rounds up to the 16-byte AES block: 16 stays 16, 17 becomes 32.
uint32_t roundUp16(uint32_t n)
{
    return (n + 15u) & ~15u;
}

bool isSingleBlock(uint64_t size)
{
    return size <= kArchiveBlockSize;
}
// An empty entry still has one block. One byte more than kArchiveBlockSize gives two.
uint32_t blockCountOf(uint64_t size)
{
    return isSingleBlock(size) ? 1u
                               : static_cast<uint32_t>((size + kArchiveBlockSize - 1) / kArchiveBlockSize);
}

// Lowest byte first, the order in which indexIsIntact puts the value together again.
void putChecksum(uint8_t* at, uint64_t checksum)
{
    for (uint32_t b = 0; b < kArchiveChecksumSize; ++b) at[b] = static_cast<uint8_t>(checksum >> (8 * b));
}

// Compresses one block, adds the checksum of its data, pads and enciphers
// it; `stored` gets the bytes to write.
SArchiveBlock encodeBlock(const uint8_t* data, uint32_t size, ZSTD_CCtx* compressor, const ArchiveKey& key,
                          const uint8_t iv[16], std::vector<uint8_t>& stored)
{
    SArchiveBlock block{};
    block.decodedSize = size;
    // ZSTD_compressBound is never below the size, so the buffer holds either form of the block,
    // its checksum and the padding.
    stored.assign(roundUp16(static_cast<uint32_t>(ZSTD_compressBound(size)) + kArchiveChecksumSize), 0);
    size_t compressed = size > 0 ? ZSTD_compress2(compressor, stored.data(), stored.size(), data, size) : 0;
    // Only a strictly smaller result is kept, so compressedSize equal to decodedSize marks a block
    // stored as it is.
    if (size > 0 && !ZSTD_isError(compressed) && compressed < size) {
        block.compressedSize = static_cast<uint32_t>(compressed);
    } else {
        // Compression does not help: the block is stored as it is.
        block.compressedSize = size;
        if (size > 0) std::memcpy(stored.data(), data, size);
    }
    const uint32_t used = block.compressedSize < size ? block.compressedSize : size;
    // The checksum covers the bytes as stored, before enciphering, and follows them directly.
    putChecksum(stored.data() + used, xxh64(stored.data(), used));
    // With a checksum of 8 bytes, 40 used bytes give 48 stored, and 41 give 64.
    block.storedSize = roundUp16(used + kArchiveChecksumSize);
    // A compression attempt that was dropped can leave bytes beyond the used part, so the padding
    // is cleared again.
    std::memset(stored.data() + used + kArchiveChecksumSize, 0,
                block.storedSize - used - kArchiveChecksumSize);
    stored.resize(block.storedSize);
    aesCbcEncrypt(key.data(), iv, stored.data(), stored.size());
    return block;
}

}  // namespace

CArchiveWriter::CArchiveWriter(const ArchiveKey& key) : m_key(key) {}

CArchiveWriter::~CArchiveWriter()
{
    wipeArchiveKey(m_key);
}

// Every entry passes through here before it is registered, so names in m_entries are unique and
// fit both the reader's name buffer and the 16-bit length field.
bool CArchiveWriter::checkName(const std::string& storedName, std::string& error) const
{
    if (storedName.size() >= kArchiveNameBufferSize) {
        error = "name longer than 259 bytes: " + storedName;
        return false;
    }
    // The reader cuts a name at its first zero byte, so such an entry would be filed under a
    // shorter name.
    if (storedName.find('\0') != std::string::npos) {
        error = "name holds a zero byte";
        return false;
    }
    if (m_entries.count(storedName)) {
        error = "two entries named " + storedName;
        return false;
    }
    return true;
}

bool CArchiveWriter::addData(const std::string& storedName, std::vector<uint8_t> contents, std::string& error)
{
    if (!checkName(storedName, error)) return false;
    if (contents.size() > UINT32_MAX) {
        error = "entry of 4 GiB or more: " + storedName;
        return false;
    }
    SSource source;
    // The size must be taken before the contents are moved away.
    source.size = contents.size();
    source.contents = std::move(contents);
    m_entries.emplace(storedName, std::move(source));
    return true;
}

// Records the path and the present size only; the file is opened and read in writeTo. If it has
// shrunk by then, writing fails; if it has grown, just the first recorded bytes are packed. An
// empty path fails in file_size, so an empty path in writeTo means contents held in memory.
bool CArchiveWriter::addFile(const std::string& storedName, const std::string& path, std::string& error)
{
    if (!checkName(storedName, error)) return false;
    std::error_code failure;
    const uintmax_t size = std::filesystem::file_size(path, failure);
    if (failure) {
        error = "cannot read " + path + ": " + failure.message();
        return false;
    }
    if (size > UINT32_MAX) {
        error = "file of 4 GiB or more: " + path;
        return false;
    }
    SSource source;
    source.path = path;
    source.size = size;
    m_entries.emplace(storedName, std::move(source));
    return true;
}

bool CArchiveWriter::write(const std::string& archivePath, std::string& error)
{
    CFileReplacement replacement(archivePath);
    std::string unopened;
    std::FILE* stream = replacement.OpenStream(unopened);
    if (!stream) {
        error = "cannot create " + archivePath + ": " + unopened;
        return false;
    }
    CCheckedOutput out(stream);
    const bool written = writeTo(out, error);
    // writeTo returns false without setting the error when a seek or write fails; the reason comes
    // from Close.
    const std::string reason = out.Close();
    // Either way the new file goes with the replacement.
    if (!written && reason.empty()) return false;
    // Commit runs only after Close gave no reason, so an archive with failed output never replaces
    // the one at the path. An output failure also takes precedence over an error set by writeTo.
    const std::string failure = reason.empty() ? replacement.Commit() : reason;
    if (failure.empty()) return true;
    error = "cannot write " + archivePath + ": " + failure;
    return false;
}

bool CArchiveWriter::writeTo(CCheckedOutput& out, std::string& error)
{
    uint8_t iv[16];
    if (getrandom(iv, sizeof(iv), 0) != static_cast<ssize_t>(sizeof(iv))) {
        error = "no random bytes for the IV";
        return false;
    }
    // Must count exactly what the loop below puts into the index: flag, name length, name, size,
    // entry data, block count and block records, plus the closing checksum. The first block's
    // offset rests on this sum, so a change to the record layout has to be made in both places.
    uint64_t indexSize = kArchiveChecksumSize;
    for (const auto& [name, source] : m_entries)
        indexSize += 1 + 2 + name.size() + 4 + kArchiveEntryDataSize + 4 +
                     uint64_t(blockCountOf(source.size)) * kArchiveBlockRecordSize;
    // Checked before any output; it also keeps the 32-bit casts in the header lossless.
    if (indexSize > UINT32_MAX || m_entries.size() > UINT32_MAX) {
        error = "too many entries for one archive";
        return false;
    }

    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> compressor(ZSTD_createCCtx(), ZSTD_freeCCtx);
    // Every frame carries the checksum of its contents, so a reader finds
    // damage inside compressed data instead of handing out wrong bytes.
    if (!compressor ||
        ZSTD_isError(ZSTD_CCtx_setParameter(compressor.get(), ZSTD_c_compressionLevel, kCompressionLevel)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(compressor.get(), ZSTD_c_checksumFlag, 1))) {
        error = "cannot make a zstd compressor";
        return false;
    }

    // The blocks follow the index; the index is written last, once their places are known.
    uint64_t offset = kArchiveHeaderSize + indexSize;
    if (!out.Seek(offset)) return false;
    ByteIO::CByteWriter index;
    static constexpr uint8_t kNoEntryData[kArchiveEntryDataSize] = {};
    std::vector<uint8_t> chunk(kArchiveBlockSize), stored;
    for (const auto& [name, source] : m_entries) {
        SourceStream in(nullptr, std::fclose);
        if (!source.path.empty()) {
            in = openSource(source.path);
            if (!in) {
                error = "cannot read " + source.path;
                return false;
            }
        }
        // Lossless, since addData and addFile refuse sizes above UINT32_MAX.
        const uint32_t size = static_cast<uint32_t>(source.size);
        const uint32_t blocks = blockCountOf(size);
        index.u8(isSingleBlock(size) ? 1 : 0);
        index.u16(static_cast<uint16_t>(name.size()));
        index.text(name);
        index.u32(size);
        index.bytes(kNoEntryData, sizeof kNoEntryData);
        index.u32(blocks);
        for (uint32_t b = 0; b < blocks; ++b) {
            const uint64_t from = uint64_t(b) * kArchiveBlockSize;
            // Full blocks, then the rest: an entry of two and a half blocks gives two full lengths
            // and a half. An empty entry gives a single length of 0.
            const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kArchiveBlockSize, size - from));
            const uint8_t* data = nullptr;
            if (source.path.empty()) {
                data = source.contents.data() + from;
            } else {
                // The stream is read straight on without seeking, so the blocks have to be taken
                // in order.
                if (std::fread(chunk.data(), 1, length, in.get()) != length) {
                    error = "cannot read " + source.path + " (did it change while packing?)";
                    return false;
                }
                data = chunk.data();
            }
            SArchiveBlock block = encodeBlock(data, length, compressor.get(), m_key, iv, stored);
            // encodeBlock cannot know the place, so it is set here, before the offset moves past
            // this block.
            block.offset = offset;
            if (!out.Write(stored.data(), stored.size())) return false;
            offset += stored.size();
            index.u64(block.offset);
            index.u32(block.storedSize);
            index.u32(block.compressedSize);
            index.u32(block.decodedSize);
        }
    }

    ByteIO::CByteWriter header;
    header.bytes(kArchiveMagic, 4);
    header.u32(kArchiveVersionChecked);
    header.bytes(iv, 16);
    header.u32(static_cast<uint32_t>(m_entries.size()));
    header.u32(static_cast<uint32_t>(indexSize));
    // The index ends with the checksum of its records, seeded with the header's.
    std::vector<uint8_t> indexBytes = index.release();
    // Taken over the plain records and the finished header. The reader deciphers first and then
    // checks, so the checksum is appended before enciphering.
    const uint64_t indexChecksum =
        xxh64(indexBytes.data(), indexBytes.size(), xxh64(header.buffer().data(), header.buffer().size()));
    indexBytes.resize(indexBytes.size() + kArchiveChecksumSize);
    putChecksum(indexBytes.data() + indexBytes.size() - kArchiveChecksumSize, indexChecksum);
    aesCbcEncrypt(m_key.data(), iv, indexBytes.data(), indexBytes.size());
    // Header and index together fill the room in front of the first block.
    return out.Seek(0) && out.Write(header.buffer().data(), header.buffer().size()) &&
           out.Write(indexBytes.data(), indexBytes.size());
}

}  // namespace Vurne
