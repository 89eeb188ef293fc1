# The save-state record reader over malformed input.
vaskel_add_fuzzer(state_record
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/StateRecordFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/state_record
  RUNS 2000)
