# Closure-stream loading over the reference streams and mutations of them.
vaskel_add_fuzzer(closure_stream_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/ClosureStreamFuzzer.cpp
  LIBS squirrel
  CORPUS "${VASKEL_TEST_DATA_DIR}/squirrel-vectors"
  RUNS 2000)
