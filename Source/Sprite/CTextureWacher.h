#pragma once
// CTextureWacher: the application's registry of named render surfaces
// ("suf://" + the owning object's name) and of the watchers to be told when
// one of them goes away. A sprite or text that shows a surface adds a
// watcher under its name; when the surface's owner unregisters the name,
// every watcher gets onSurfaceDeleted and can drop its use of the texture
// before the texture dies.
//
// Each name keeps a list of watcher slots. Removing a watcher nulls its slot
// and a later addition fills the first null slot, so slots never move while
// a notice runs. The registry holds one reference on every stored watcher.
// Main thread only.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "App/CObject.h"

namespace Vaskel {

class CTextureWacher {
public:
    class ICallback : public CObject {
    public:
        virtual void onSurfaceDeleted() = 0;
    };

    CTextureWacher() = default;
    CTextureWacher(const CTextureWacher&) = delete;
    CTextureWacher& operator=(const CTextureWacher&) = delete;
    // Releases every stored watcher without a notice.
    virtual ~CTextureWacher();

    // Adds the name with no watchers; the empty name and a present name are ignored.
    void registerSurface(std::string name);
    // Tells every watcher of the name, releases them and forgets the name.
    void unregisterSurface(const std::string& name);
    // Stores the watcher (one reference) under a registered name; false,
    // and nothing stored, for a null watcher or a name that is not a surface.
    bool addCallback(const std::string& name, ICallback* callback);
    // Releases and nulls every slot, under every name, that holds the watcher.
    void removeCallback(ICallback* callback);

    bool isRegistered(const std::string& name) const { return m_surfaces.count(name) != 0; }
    // The slots of a name, null ones included (0 for an unknown name).
    size_t slotCount(const std::string& name) const;

private:
    std::unordered_map<std::string, std::vector<ICallback*>> m_surfaces;
};

}  // namespace Vaskel
