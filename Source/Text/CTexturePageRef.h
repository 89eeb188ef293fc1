#pragma once
// CTexturePageRef: a counted reference to a font page texture. Glyph records
// and atlas entries name the page their picture comes from; holding a
// reference keeps the page alive when its font is replaced, unloaded or
// cleared, until the text lays itself out again. A copy takes one more
// reference.
#include "Vurne/ITexture.h"

namespace Vaskel {

class CTexturePageRef {
public:
    CTexturePageRef() = default;
    explicit CTexturePageRef(Vurne::ITexture* page) : m_page(page)
    {
        if (m_page) m_page->AddRef();
    }
    CTexturePageRef(const CTexturePageRef& other) : CTexturePageRef(other.m_page) {}
    CTexturePageRef& operator=(const CTexturePageRef& other)
    {
        reset(other.m_page);
        return *this;
    }
    ~CTexturePageRef() { reset(nullptr); }

    // Takes a reference on page and gives back the one on the old page.
    void reset(Vurne::ITexture* page)
    {
        if (page) page->AddRef();
        Vurne::ITexture* old = m_page;
        m_page = page;
        if (old) old->Release();
    }
    Vurne::ITexture* get() const { return m_page; }

private:
    Vurne::ITexture* m_page = nullptr;
};

}  // namespace Vaskel
