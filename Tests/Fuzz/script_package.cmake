# Loading precompiled script packages ("SCRP") from outside input.
vaskel_add_fuzzer(script_package_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/ScriptPackageFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Data/script-package-corpus
  RUNS 1500)
