# A particle system's saved state over malformed input: read into a running
# system with animation frames and a child, then advanced and drawn.
vaskel_add_fuzzer(particle_state
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/ParticleStateFuzz.cpp
  LIBS engine engine_harness
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/particle_state
  RUNS 300)
