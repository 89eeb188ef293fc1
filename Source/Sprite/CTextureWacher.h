#pragma once
// CTextureWacher: the application's registry of named render surfaces
// ("suf://" + the owning object's name) and of the objects to be told when
// one of them goes away. The application makes it at construction and
// deletes it at shutdown; render targets register with it.
namespace Vaskel {

class CTextureWacher {
public:
    CTextureWacher() = default;
    CTextureWacher(const CTextureWacher&) = delete;
    CTextureWacher& operator=(const CTextureWacher&) = delete;
};

}  // namespace Vaskel
