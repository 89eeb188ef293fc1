# The PNG and JPEG decoders of the renderer over malformed input.
vaskel_add_fuzzer(image_loader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/ImageLoaderFuzz.cpp
  LIBS vurne
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/image_loader
  RUNS 1500)
