#pragma once
// The font loader: the font files the game adds (read through the core's
// file system when committed, every face of a collection included) and the
// installed fonts found through fontconfig.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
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

    // Whether the installed font the loader would take for the family (in
    // its regular style) answers to that name. Asking makes no face, so a
    // missing family is not reported.
    bool hasInstalledFamily(const std::string& name);

private:
    struct SAddedFace {
        SFaceSource source;
        std::vector<std::string> familyNames;
    };
    void commitFile(const std::string& path);
    const SAddedFace* findAddedFace(const std::string& name, bool bold, bool italic) const;
    std::shared_ptr<FcFontSet> installedFaces(const std::string& name, int charset, bool bold, bool italic);
    FcFontSet* sortInstalledFaces(const std::string& name, int charset, bool bold, bool italic) const;
    static FcFontSet* SortInstalledFaces(CFreeTypeLibrary& library, const std::string& name, int charset,
                                         bool bold, bool italic);

    IFileSystem* m_fileSystem;  // not counted: the core outlives its loader
    std::shared_ptr<CFreeTypeLibrary> m_library;
    std::vector<std::string> m_addedFiles;
    std::vector<SAddedFace> m_addedFaces;
    // fontconfig's sorted candidates per request: the installed fonts do not
    // change while the game runs, and sorting them costs as much as opening
    // a face. Faces share the list they were made with.
    using SortKey = std::tuple<std::string, bool, bool, bool>;  // name, Japanese, bold, italic
    static constexpr size_t kMaxSortedRequests = 32;
    std::mutex m_sortedMutex;
    std::map<SortKey, std::shared_ptr<FcFontSet>> m_sortedFaces;
};

}  // namespace Vurne
