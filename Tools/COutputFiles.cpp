#include "COutputFiles.h"

#include <csignal>
#include <cstdio>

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
    for (const auto& file : m_files)
        if (const std::string reason = file->Commit(); !reason.empty()) return fail(file->Target(), reason);
    m_files.clear();
    return true;
}

void COutputFiles::surviveFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

bool COutputFiles::fail(const std::filesystem::path& path, const std::string& reason) const
{
    std::fprintf(stderr, "%s: cannot write %s: %s\n", m_tool.c_str(), path.c_str(), reason.c_str());
    return false;
}
