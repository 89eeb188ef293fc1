# The replayed-input script reader of the middleware core over mutated scripts.
vaskel_add_fuzzer(input_script
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/InputScriptFuzz.cpp
  LIBS vurne vurne_private_headers
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/input_script
  RUNS 3000)
