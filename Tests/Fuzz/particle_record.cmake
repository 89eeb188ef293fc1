# The parameter record of a running particle system over malformed input:
# set up, advanced 20 frames and drawn.
vaskel_add_fuzzer(particle_record
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/ParticleRecordFuzz.cpp
  LIBS engine engine_harness
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/particle_record
  RUNS 300)
