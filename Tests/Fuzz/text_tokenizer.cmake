# The markup tokenizer over arbitrary text, in both escape modes.
vaskel_add_fuzzer(text_tokenizer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/TextTokenizerFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/text_tokenizer
  RUNS 3000)
