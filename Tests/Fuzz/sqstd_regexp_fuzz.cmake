# The string library's regular-expression engine over mutated patterns and texts.
vaskel_add_fuzzer(sqstd_regexp_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/SqstdRegexpFuzz.cpp
  LIBS squirrel
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Data/fuzz-regexp
  RUNS 3000)
