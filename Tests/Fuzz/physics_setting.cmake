# Whole physics-setting files imported onto a small model and written back.
vaskel_add_fuzzer(physics_setting
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/PhysicsSettingFuzz.cpp
  LIBS engine engine_harness
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/physics_setting
  RUNS 500)
