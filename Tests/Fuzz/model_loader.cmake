# Model, motion and morph-target files of both formats read into a model.
vaskel_add_fuzzer(model_loader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/ModelLoaderFuzz.cpp
  LIBS engine engine_harness model_file_writer
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/model_loader
  RUNS 2000)
