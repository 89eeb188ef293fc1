# vaskel_pack_archive(TARGET name ARCHIVE out.npk FOLDER dir [DEPENDS file...])
#
# Packs FOLDER (relative to the current source folder) into ARCHIVE (relative
# to the current build folder) with npkpack at build time, again whenever a
# file in the folder or one of DEPENDS changes (DEPENDS names what fills a
# folder made at build time). The key is npkpack's: the VASKEL_ARCHIVE_KEY
# setting of the build's environment, else the development key.
function(vaskel_pack_archive)
  cmake_parse_arguments(PACK "" "TARGET;ARCHIVE;FOLDER" "DEPENDS" ${ARGN})
  if(NOT PACK_TARGET OR NOT PACK_ARCHIVE OR NOT PACK_FOLDER)
    message(FATAL_ERROR "vaskel_pack_archive needs TARGET, ARCHIVE and FOLDER")
  endif()
  if(NOT TARGET npkpack)
    message(FATAL_ERROR "vaskel_pack_archive needs the npkpack tool (Tools/)")
  endif()
  get_filename_component(folder "${PACK_FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(archive "${PACK_ARCHIVE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(archive_dir "${archive}" DIRECTORY)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
  add_custom_command(OUTPUT "${archive}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${archive_dir}"
    COMMAND npkpack pack "${archive}" "${folder}"
    DEPENDS npkpack ${inputs} ${PACK_DEPENDS}
    COMMENT "Packing ${PACK_FOLDER} into ${PACK_ARCHIVE}"
    VERBATIM)
  add_custom_target(${PACK_TARGET} ALL DEPENDS "${archive}")
endfunction()
