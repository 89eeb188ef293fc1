# The bitmap font's glyph table and pages over damaged files.
vaskel_add_fuzzer(bitmap_font
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/BitmapFontFuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Text/FontFakes.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/bitmap_font
  RUNS 2000)
