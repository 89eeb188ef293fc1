#include "Backend/AlsaErrors.h"

#include <string>

#include "Platform/CSharedLibrary.h"

namespace Vurne {

namespace {

constexpr const char* kAlsaLibrary = "libasound.so.2";

// The library's error handler type: where the error arose (file, line,
// function), the error number and a printf format with its arguments.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsaErrors()
{
    const auto setHandler = [](const Platform::CSharedLibrary(&library)[1], std::string& failure) {
        SetAlsaErrorHandler set = nullptr;
        if (library[0].resolve("snd_lib_error_set_handler", set, failure)) set(IgnoreAlsaError);
    };
    std::string failure;
    Platform::CSharedLibrary::openOnce({kAlsaLibrary}, setHandler, failure);
}

}  // namespace Vurne
