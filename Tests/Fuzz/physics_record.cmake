# Rigid-body and joint records of physics-setting files, made into bodies
# and joints of a real world, written back and simulated.
vaskel_add_fuzzer(physics_record
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/PhysicsRecordFuzz.cpp
  LIBS engine engine_harness
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/physics_record
  RUNS 2000)
