#pragma once
// CTextureNames: a registry of textures by key (the "suf://" names of named
// render textures, the arguments of shared pass textures). A key maps to the
// newest texture entered with it; entries hold no reference, and a texture
// removes its entry when it dies, if the key still maps to it.
#include <string>
#include <utility>
#include <vector>

namespace Vurne {

class CTexture;

class CTextureNames {
public:
    void bind(const std::string& name, CTexture* texture);
    void unbindIfCurrent(const std::string& name, CTexture* texture);
    CTexture* find(const std::string& name) const;

private:
    std::vector<std::pair<std::string, CTexture*>> m_entries;
};

}  // namespace Vurne
