# The text typesetter over random markup and settings with fake box faces.
vaskel_add_fuzzer(text_typing
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/TextTypingFuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Text/TypesetFakes.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/Text/FontFakes.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/text_typing
  RUNS 2000)
