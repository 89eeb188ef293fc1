#pragma once
// The font loader: keeps the font files the game adds, in order, until
// they are committed.
#include <string>
#include <vector>

#include "Vurne/IFontLoader.h"

namespace Vurne {

class IFileSystem;

class CFontLoader final : public TRefCounted<IFontLoader> {
public:
    explicit CFontLoader(IFileSystem* fileSystem) : m_fileSystem(fileSystem) {}

    void AddFontFile(const char* path) override;
    void CommitFontFiles() override;

    const std::vector<std::string>& addedFiles() const { return m_addedFiles; }
    bool isCommitted() const { return m_committed; }

private:
    IFileSystem* m_fileSystem;  // not counted: the core outlives its loader
    std::vector<std::string> m_addedFiles;
    bool m_committed = false;
};

}  // namespace Vurne
