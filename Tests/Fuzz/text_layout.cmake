# Text layout over arbitrary markup and glyph boxes, with setText, print and
# the relayout setters.
vaskel_add_fuzzer(text_layout
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/TextLayoutFuzz.cpp
  LIBS engine engine_harness
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/text_layout
  RUNS 800)
