# The sound decoder and the mixer over damaged sound files of every format.
vaskel_add_fuzzer(sound_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/SoundFileFuzz.cpp
  LIBS vurne vurne_private_headers
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/sound_file
  RUNS 1500)
