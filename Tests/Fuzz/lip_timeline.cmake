# The lip timeline reader over malformed files, played to the end.
vaskel_add_fuzzer(lip_timeline
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/LipTimelineFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/lip_timeline
  RUNS 2000)
