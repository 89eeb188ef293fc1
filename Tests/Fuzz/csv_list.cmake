# Comma-separated lists (the model's morph lists) read into rows.
vaskel_add_fuzzer(csv_list
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/CsvListFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/csv_list
  RUNS 2000)
