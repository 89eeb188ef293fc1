# The font loader over damaged font files: commit, faces in both
# orientations, rendering and clipped drawing.
vaskel_add_fuzzer(font_loader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/FontLoaderFuzz.cpp
  LIBS vurne vurne_test_hooks
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/font_loader
  RUNS 300)
