# The script machine's state-file loader over malformed input.
vaskel_add_fuzzer(state_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/StateFileFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/state_file
  RUNS 1000)
