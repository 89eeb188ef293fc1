# The script compiler over random and mutated source (the reference scripts
# and a script with the engine's language additions as seeds).
vaskel_add_fuzzer(compiler_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/CompilerFuzzer.cpp
  LIBS squirrel
  CORPUS "${VASKEL_TEST_DATA_DIR}/squirrel-vectors;${VASKEL_TEST_DATA_DIR}/compiler-corpus"
  RUNS 4000)
