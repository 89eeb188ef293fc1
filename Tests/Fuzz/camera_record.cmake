# The script camera's save record over damaged saves.
vaskel_add_fuzzer(camera_record
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/CameraRecordFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/camera_record
  RUNS 2000)
