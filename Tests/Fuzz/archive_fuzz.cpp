// Fuzz target: mounting an archive and reading every entry of it.
//
// The input is an archive whose index is plain: the target enciphers the
// index with the development key before mounting, so that mutations reach the
// index fields instead of scrambling whole cipher units. Block bytes are used
// as they are.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/Archive/CArchiveList.h"

using namespace Vurne;

namespace {

constexpr uint32_t kReadLimit = 1u << 20;  // bytes read per entry at most

void encipherIndex(std::vector<uint8_t>& file, const ArchiveKey& key)
{
    if (file.size() < kArchiveHeaderSize) return;
    const uint32_t indexSize = file[28] | file[29] << 8 | file[30] << 16 | uint32_t(file[31]) << 24;
    const size_t length = std::min<size_t>(indexSize, file.size() - kArchiveHeaderSize);
    aesCbcEncrypt(key.data(), file.data() + 8, file.data() + kArchiveHeaderSize, length);
}

void readEntry(const std::shared_ptr<SArchive>& archive, const SArchiveEntry& entry,
               std::vector<uint8_t>& buffer)
{
    SArchiveHandle* handle = nullptr;
    if (openArchiveEntry(archive, entry, &handle) != kArchiveOk) return;
    if (entry.flag != 0)
        readArchiveEntryWhole(archive.get(), &entry, &handle->file, buffer.data(),
                              std::min(entry.size, kReadLimit));
    // Sequential reads in uneven pieces, then a few seeks.
    uint32_t total = 0;
    for (uint32_t piece = 7; total < kReadLimit; piece = piece * 5 % 200003 + 1) {
        const int64_t before = handle->position;
        if (readArchiveEntry(handle, buffer.data(), piece) != kArchiveOk || handle->position == before) break;
        total += static_cast<uint32_t>(handle->position - before);
    }
    seekArchiveEntry(handle, 0, kArchiveSeekEnd);
    readArchiveEntry(handle, buffer.data(), 16);
    if (seekArchiveEntry(handle, kArchiveBlockSize - 3, kArchiveSeekStart) == kArchiveOk)
        readArchiveEntry(handle, buffer.data(), 64);
    queueArchiveRequest(handle, buffer.data(), std::min<uint32_t>(entry.size, 4096), 0);
    closeArchiveEntry(handle);  // waits for the request
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ArchiveKey key = developmentArchiveKey();
    useAesInstructions = cpuReportsAesInstructions();
    std::vector<uint8_t> file(data, data + size);
    encipherIndex(file, key);

    // The archive lives in memory; the reader opens it by name like any file.
    const int descriptor = memfd_create("archive", MFD_CLOEXEC);
    if (descriptor < 0) return 0;
    if (!file.empty() && write(descriptor, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        close(descriptor);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);

    CArchiveList list;
    if (list.mountArchive(path, key) == kArchiveOk) {
        static std::vector<uint8_t> buffer(kReadLimit);
        const std::shared_ptr<SArchive> archive = list.archives().front();
        for (const SArchiveEntry& entry : archive->entries) {
            readEntry(archive, entry, buffer);
            SArchiveHandle* handle = nullptr;
            if (list.openArchiveEntry(entry.name, &handle) == kArchiveOk) closeArchiveEntry(handle);
        }
    }
    list.closeAllArchives();
    close(descriptor);
    return 0;
}
