# Mounting and reading archives, on outside input. The reader's sources are
# compiled into the target itself, so that libFuzzer's coverage sees them.
set(ARCHIVE_FUZZ_DIR ${PROJECT_SOURCE_DIR}/Vurne/Source/Archive)
add_library(archive_fuzz_headers INTERFACE)
target_include_directories(archive_fuzz_headers INTERFACE ${PROJECT_SOURCE_DIR}/Vurne/Include)
vaskel_add_fuzzer(archive_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/archive_fuzz.cpp
          ${ARCHIVE_FUZZ_DIR}/Aes.cpp ${ARCHIVE_FUZZ_DIR}/AesNi.cpp ${ARCHIVE_FUZZ_DIR}/Sha256.cpp
          ${ARCHIVE_FUZZ_DIR}/ArchiveKey.cpp ${ARCHIVE_FUZZ_DIR}/ArchiveReader.cpp
          ${ARCHIVE_FUZZ_DIR}/CArchiveFile.cpp ${ARCHIVE_FUZZ_DIR}/CArchiveEvent.cpp ${ARCHIVE_FUZZ_DIR}/CArchiveList.cpp
  LIBS archive_fuzz_headers byteio PkgConfig::ZSTD Threads::Threads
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
