# Warnings, determinism and sanitizers for every target of the project.

option(VASKEL_WERROR "Treat compiler warnings as errors (the test command turns it on)" OFF)
add_compile_options(-Wall -Wextra)
if(VASKEL_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12's optimiser reports overlapping copies inside libstdc++'s own string
# code (joining a literal to a temporary string, replace, assign) that cannot
# happen; GCC 13 no longer does. Only the optimised build of that compiler
# loses the check (the sanitizer build does not report them).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND NOT VASKEL_SANITIZE)
  add_compile_options(-Wno-restrict)
endif()
# Pixels, samples and tween values must not depend on whether the compiler
# fuses multiply-adds: keep every floating-point operation separately rounded.
add_compile_options(-ffp-contract=off)

# Fuzz builds instrument every library for libFuzzer's coverage feedback, so
# that a campaign steers by the code of the reader it drives, not only by the
# target's own file; the targets themselves link libFuzzer.
if(VASKEL_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(VASKEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Programs bind every function they call in a shared library as they start,
# and keep the table of them read-only afterwards, as hardened programs do:
# none is bound later, on whatever stack is running then.
add_link_options(LINKER:-z,now)

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
