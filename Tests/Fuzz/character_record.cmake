# The character record (with the face record inside) over damaged saves.
vaskel_add_fuzzer(character_record
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/CharacterRecordFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/character_record
  RUNS 2000)
