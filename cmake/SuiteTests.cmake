# One CTest test per GoogleTest suite of a test program, named <program>:<suite> and run as
# `<program> --gtest_filter=<suite>.*`. The suites are listed when ctest starts (building needs no
# display and never runs a test program). A process per suite rather than per case: in the
# sanitizer build the start of a Qt test program costs more than most of its cases, and cases of
# one suite share their fixture's set-up anyway.
#
# pelorin_suite_tests(<target> ENVIRONMENT <VAR=value...> [CASE_TIMEOUT <seconds>])
#   CASE_TIMEOUT: seconds allowed per case; a suite gets that times its number of cases.
function(pelorin_suite_tests target)
  cmake_parse_arguments(S "" "CASE_TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(NOT S_CASE_TIMEOUT)
    set(S_CASE_TIMEOUT 120)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  file(GENERATE OUTPUT "${base}_load.cmake" CONTENT
"set(suite_program [==[$<TARGET_FILE:${target}>]==])
set(suite_prefix [==[${target}]==])
set(suite_listing [==[${base}_tests.cmake]==])
set(suite_loader [==[${base}_load.cmake]==])
set(suite_environment [==[${S_ENVIRONMENT}]==])
set(suite_case_timeout ${S_CASE_TIMEOUT})
set(suite_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/SuiteTestsList.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_load.cmake")
endfunction()
