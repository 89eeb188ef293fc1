# The tween record and shake effect readers over damaged saves.
vaskel_add_fuzzer(tween_record
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/TweenRecordFuzz.cpp
  LIBS engine
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/corpus/tween_record
  RUNS 2000)
