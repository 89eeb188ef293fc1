#include "COutputFiles.h"

#include <cstdio>

#include "Platform/CStopSignalBlock.h"

COutputFiles::COutputFiles(std::string tool) : m_tool(std::move(tool)) {}

COutputFiles::~COutputFiles() = default;

bool COutputFiles::add(const std::filesystem::path& path, const void* data, std::size_t size)
{
    auto file = std::make_unique<Platform::CFileReplacement>(path);
    if (const std::string reason = file->Write(data, size); !reason.empty()) return fail(path, reason);
    m_files.push_back(std::move(file));
    return true;
}

bool COutputFiles::add(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    return add(path, bytes.data(), bytes.size());
}

bool COutputFiles::commit()
{
    // Every old file stays unless every new one is whole and may take its
    // place; the new files not put in place are removed as `files` goes.
    std::vector<std::unique_ptr<Platform::CFileReplacement>> files = std::move(m_files);
    m_files.clear();
    for (const auto& file : files)
        if (const std::string reason = file->Sync(); !reason.empty()) return fail(file->Target(), reason);
    if (m_synced) m_synced();
    for (const auto& file : files)
        if (const std::string reason = file->Check(); !reason.empty()) return fail(file->Target(), reason);
    const Platform::CStopSignalBlock held;
    for (const auto& file : files)
        if (const std::string reason = file->Install(); !reason.empty()) return fail(file->Target(), reason);
    return true;
}

bool COutputFiles::fail(const std::filesystem::path& path, const std::string& reason) const
{
    std::fprintf(stderr, "%s: cannot write %s: %s\n", m_tool.c_str(), path.c_str(), reason.c_str());
    return false;
}
