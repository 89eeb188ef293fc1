#pragma once
// CSharedLibrary: a shared library opened while the program runs rather
// than when it starts. A library loaded with the program costs its mapping,
// relocation and constructors (and those of everything it needs) before
// main, whether the game ever uses it or not; one opened here costs them at
// its first use. The library stays loaded for the rest of the process, like
// one linked at start.
#include <cstddef>
#include <string>
#include <type_traits>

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

    // Opens the libraries fileNames and hands them to resolveAll, which
    // points the caller's function pointers into them, the first time only
    // and from any thread; every call returns that first outcome, failure
    // saying what could not be opened or found (resolveAll sets failure
    // through resolve when a function is missing). Each call site
    // passes its own lambda, and each lambda's type keeps its own libraries
    // and outcome.
    template <std::size_t Count, typename ResolveAll>
    static bool openOnce(const char* const (&fileNames)[Count], ResolveAll resolveAll, std::string& failure)
    {
        static_assert(std::is_class_v<ResolveAll>, "one lambda per library set keeps their outcomes apart");
        static const std::string outcome = [&] {
            static CSharedLibrary libraries[Count];
            std::string why;
            for (std::size_t i = 0; i < Count; ++i)
                if (!libraries[i].open(fileNames[i], why)) return why;
            resolveAll(libraries, why);
            return why;
        }();
        failure = outcome;
        return outcome.empty();
    }

private:
    void* m_handle = nullptr;
};

}  // namespace Platform
