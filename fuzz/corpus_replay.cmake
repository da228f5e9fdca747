# Replays every harness's seed corpus as an ordinary test (<name>_corpus_replay), built with the
# project's compiler and flags: a harness that finds a fault in one of its seeds aborts, which
# fails the test. Included from tests/CMakeLists.txt.
function(pelorin_harness name)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  set(replay ${name}_corpus_replay)
  add_executable(${replay} ${PROJECT_SOURCE_DIR}/fuzz/corpus_replay_main.cpp
                           ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${name}.cpp)
  target_link_libraries(${replay} PRIVATE ${F_LIBS})
  set_target_properties(${replay} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${replay} COMMAND ${replay} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  set_tests_properties(${replay} PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

include(${PROJECT_SOURCE_DIR}/fuzz/harnesses.cmake)

# Writes the seed corpora from our own writers (fuzz/corpus/README.md says how they are made);
# run as a test into the build folder, so that it keeps working as the writers change.
add_executable(make_seed_corpora ${PROJECT_SOURCE_DIR}/fuzz/make_seed_corpora.cpp)
target_link_libraries(make_seed_corpora PRIVATE shared core_logic pelorin_sim PkgConfig::LIBZIP)
target_compile_definitions(make_seed_corpora PRIVATE PELORIN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
set_target_properties(make_seed_corpora PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME make_seed_corpora COMMAND make_seed_corpora ${CMAKE_BINARY_DIR}/seed-corpora)
set_tests_properties(make_seed_corpora PROPERTIES
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
