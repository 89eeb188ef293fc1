#pragma once
// Loading model bytes in tests, fuzz targets and benchmarks: an in-memory
// file, and the three reader entries run over it the way the model's load
// runs them (a thrown stop becomes -1; what was read stays in the model).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Model/CMdlLoader.h"
#include "Model/CModelBase.h"
#include "Vurne/IFile.h"

namespace ModelTest {

class CMemoryFile final : public Vurne::TRefCounted<Vurne::IFile> {
public:
    explicit CMemoryFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    uint32_t Read(void* buffer, uint32_t count) override
    {
        const uint32_t n = std::min<uint32_t>(count, GetFileSize() - m_position);
        if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return n;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    int SeekStart(uint32_t position) override
    {
        if (position > GetFileSize()) return -1;
        m_position = position;
        return 0;
    }
    int Seek(int32_t offset) override { return SeekStart(m_position + static_cast<uint32_t>(offset)); }
    int SeekEnd(int32_t offset) override { return SeekStart(GetFileSize() + static_cast<uint32_t>(offset)); }
    uint32_t GetFilePosition() override { return m_position; }
    uint32_t GetFileSize() override { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t Load() override { return 0; }
    const uint8_t* GetLoadData() override { return nullptr; }
    int IsOpened() override { return 1; }
    int Flush() override { return 0; }
    void Close() override {}

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_position = 0;
};

enum class EEntry { Model, Motions, MorphTarget };

// 0, or -1 when the reader stopped on the data.
inline int loadBytes(Vaskel::CModelBase& model, const std::vector<uint8_t>& bytes,
                     EEntry entry = EEntry::Model, const std::string& name = "model",
                     const std::string& targetMesh = {})
{
    auto* file = new CMemoryFile(bytes);
    Vaskel::CMdlLoader* loader = model.createLoader(file);
    file->Release();
    if (!loader) return -1;
    loader->setFileName(name);
    int result = -1;
    try {
        result = entry == EEntry::Model     ? loader->load()
                 : entry == EEntry::Motions ? loader->loadAnimation()
                                            : loader->loadMorphTarget(targetMesh);
    } catch (int) {
        result = -1;
    }
    loader->release();
    return result;
}

inline int loadText(Vaskel::CModelBase& model, const std::string& text, EEntry entry = EEntry::Model,
                    const std::string& name = "model", const std::string& targetMesh = {})
{
    return loadBytes(model, std::vector<uint8_t>(text.begin(), text.end()), entry, name, targetMesh);
}

}  // namespace ModelTest
