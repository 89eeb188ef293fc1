/*
 * Loads a shared library and finds its functions by name, reporting failures as text.
 */
#include "Platform/CSharedLibrary.h"

#include <dlfcn.h>

namespace Platform {

bool CSharedLibrary::open(const char* fileName, std::string& failure)
{
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    m_handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (m_handle != nullptr) return true;
    // Read once and kept, since dlerror clears its message when read.
    const char* reason = ::dlerror();
    failure = std::string(fileName) + " cannot be loaded: " + (reason ? reason : "unknown reason");
    return false;
}

void* CSharedLibrary::symbol(const char* name, std::string& failure) const
{
    void* address = m_handle ? ::dlsym(m_handle, name) : nullptr;
    if (address == nullptr) failure = std::string("the function ") + name + " is missing";
    return address;
}

}  // namespace Platform
