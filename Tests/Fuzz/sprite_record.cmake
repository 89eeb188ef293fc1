# The sprite's saved state (shake and afterimage history) over damaged saves.
vaskel_add_fuzzer(sprite_record
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/SpriteRecordFuzz.cpp
  LIBS engine engine_harness
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/sprite_record
  RUNS 2000)
