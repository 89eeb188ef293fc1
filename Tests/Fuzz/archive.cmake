# Mounting and reading archives, on outside input, through the middleware's
# archive reader.
vaskel_add_fuzzer(archive_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/archive_fuzz.cpp
  LIBS vurne
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/Data/archive-corpus
  RUNS 300)
# npkpack's end-to-end tests run the tool.
if(TARGET tools_tests AND TARGET npkpack)
  add_dependencies(tools_tests npkpack)
endif()
# An archive packed at build time by vaskel_pack_archive, read by the tools tests.
include(PackArchive)
if(TARGET npkpack)
  vaskel_pack_archive(TARGET archive_pack_fixture ARCHIVE ${PROJECT_BINARY_DIR}/Tests/archive-pack.npk
                      FOLDER ${CMAKE_CURRENT_SOURCE_DIR}/Data/archive-pack)
  if(TARGET tools_tests)
    add_dependencies(tools_tests archive_pack_fixture)
  endif()
endif()
