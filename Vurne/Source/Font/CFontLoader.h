#pragma once
// The font loader: the font files the game adds (read through the core's
// file system when committed, every face of a collection included) and the
// installed fonts found through fontconfig.
#include <memory>
#include <string>
#include <vector>

#include "Font/FreeTypeLibrary.h"
#include "Vurne/IFontLoader.h"

namespace Vurne {

class IFileSystem;

class CFontLoader final : public TRefCounted<IFontLoader> {
public:
    explicit CFontLoader(IFileSystem* fileSystem);

    void AddFontFile(const char* path) override;
    void CommitFontFiles() override;
    IFontFace* CreateFont(const char* faceName, int charset, int size, int weight, int vertical, int variant,
                          int bias) override;

    const std::vector<std::string>& addedFiles() const { return m_addedFiles; }
    bool isCommitted() const { return m_committed; }

private:
    struct SAddedFace {
        SFaceSource source;
        std::vector<std::string> familyNames;
    };
    void commitFile(const std::string& path);
    const SAddedFace* findAddedFace(const std::string& name, bool bold, bool italic) const;
    FcFontSet* sortInstalledFaces(const std::string& name, int charset, bool bold, bool italic) const;

    IFileSystem* m_fileSystem;  // not counted: the core outlives its loader
    std::shared_ptr<CFreeTypeLibrary> m_library;
    std::vector<std::string> m_addedFiles;
    std::vector<SAddedFace> m_addedFaces;
    bool m_committed = false;
};

}  // namespace Vurne
