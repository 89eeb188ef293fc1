# A text's saved per-glyph state over damaged saves, in every layout.
vaskel_add_fuzzer(text_state
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/TextStateFuzz.cpp
  LIBS engine engine_harness
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/text_state
  RUNS 1000)
