#pragma once
// CSharedLibrary: a shared library opened while the program runs rather
// than when it starts. A library loaded with the program costs its mapping,
// relocation and constructors (and those of everything it needs) before
// main, whether the game ever uses it or not; one opened here costs them at
// its first use. The library stays loaded for the rest of the process, like
// one linked at start.
#include <string>

namespace Platform {

class CSharedLibrary {
public:
    // Opens the library by its file name (a "lib*.so.N" name is searched as
    // the dynamic loader searches); false and the loader's reason when it
    // cannot be opened.
    bool open(const char* fileName, std::string& failure);
    // The address of symbol in the opened library, or null (and the reason).
    void* symbol(const char* name, std::string& failure) const;
    // Points pointer at the function name of the library; false (and the
    // reason) when it is missing.
    template <typename Pointer>
    bool resolve(const char* name, Pointer& pointer, std::string& failure) const
    {
        pointer = reinterpret_cast<Pointer>(symbol(name, failure));
        return pointer != nullptr;
    }

private:
    void* m_handle = nullptr;
};

}  // namespace Platform
