# The movie player on outside input. The corpus is made at build time by
# moviegen: the test clips and cut copies of them.
set(MOVIE_CORPUS_DIR ${CMAKE_CURRENT_BINARY_DIR}/corpus/movie)
add_custom_command(OUTPUT ${MOVIE_CORPUS_DIR}/clip.mkv
  COMMAND moviegen corpus ${MOVIE_CORPUS_DIR}
  DEPENDS moviegen
  COMMENT "Writing the movie fuzz corpus"
  VERBATIM)
add_custom_target(movie_corpus ALL DEPENDS ${MOVIE_CORPUS_DIR}/clip.mkv)
vaskel_add_fuzzer(movie
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Fuzz/MovieFuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Vurne/MovieTestSupport.cpp
  LIBS vurne vurne_private_headers vurne_harness
  CORPUS ${MOVIE_CORPUS_DIR}
  RUNS 1500)
add_dependencies(movie movie_corpus)
