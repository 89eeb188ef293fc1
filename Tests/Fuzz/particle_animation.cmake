# The animation text of particle systems ("duration,x,y,width,height" lines).
vaskel_add_fuzzer(particle_animation
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/ParticleAnimationFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/particle_animation)
