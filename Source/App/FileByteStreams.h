#pragma once
// The engine's files as streams of the byte reader and writer, so that every
// field stored in a file is read and written by the one bounds-checked coder.
#include <cstdint>

#include "App/CFile.h"
#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"

namespace Vaskel {

// Reads from the file's current position on.
inline ByteIO::PullSource fileSource(CFile& file)
{
    return [&file](void* buffer, std::size_t size) -> std::size_t {
        return file.read(buffer, static_cast<uint32_t>(size));
    };
}

// Writes at the file's current position.
inline ByteIO::PushSink fileSink(CFile& file)
{
    return [&file](const void* bytes, std::size_t size) -> std::size_t {
        return file.write(bytes, static_cast<uint32_t>(size));
    };
}

// A reader of the bytes from the file's position to its end; its `fits()`
// checks counts against what the file really holds.
inline ByteIO::CByteReader readerOf(CFile& file)
{
    const uint32_t size = file.getSize();
    const uint32_t position = file.getPosition();
    return ByteIO::CByteReader(fileSource(file), position < size ? size - position : 0);
}

inline ByteIO::CByteWriter writerOf(CFile& file)
{
    return ByteIO::CByteWriter(fileSink(file));
}

}  // namespace Vaskel
