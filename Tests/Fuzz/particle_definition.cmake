# ".particle" definition files over malformed input: loaded into the cache,
# then written as a script table and read back.
vaskel_add_fuzzer(particle_definition
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/ParticleDefinitionFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/particle_definition
  RUNS 1500)
