# Read by ctest (see SuiteTests.cmake): lists the program's suites when the program is newer than
# the last listing, then declares one test per suite.
if(NOT EXISTS "${suite_program}")
  add_test("${suite_prefix}_NOT_BUILT" "${suite_prefix}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${suite_listing}" OR NOT "${suite_listing}" IS_NEWER_THAN "${suite_program}"
   OR NOT "${suite_listing}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${suite_listing}" IS_NEWER_THAN "${suite_loader}")
  execute_process(COMMAND "${suite_program}" --gtest_list_tests
    WORKING_DIRECTORY "${suite_directory}"
    TIMEOUT 60
    OUTPUT_VARIABLE listed
    ERROR_VARIABLE listed_errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${suite_program} --gtest_list_tests failed (${result}):\n${listed}${listed_errors}")
  endif()
  # A suite line is unindented and ends with "." (typed suites add "  # TypeParam = ..."); each
  # case below it is indented by two spaces.
  string(REPLACE ";" "\\;" listed "${listed}")
  string(REPLACE "\n" ";" lines "${listed}")
  set(declared "")
  set(suite "")
  set(cases 0)
  macro(suite_declare)
    if(NOT suite STREQUAL "" AND cases GREATER 0)
      math(EXPR timeout "${cases} * ${suite_case_timeout}")
      string(APPEND declared
        "add_test([==[${suite_prefix}:${suite}]==] [==[${suite_program}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite_prefix}:${suite}]==] PROPERTIES"
        " WORKING_DIRECTORY [==[${suite_directory}]==]"
        " ENVIRONMENT [==[${suite_environment}]==]"
        " TIMEOUT ${timeout})\n")
    endif()
  endmacro()
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)")
      # Disabled cases are listed but not run.
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR cases "${cases} + 1")
      endif()
    elseif(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      suite_declare()
      set(suite "${CMAKE_MATCH_1}")
      set(cases 0)
      if(suite MATCHES "(^|/)DISABLED_")
        set(suite "")
      endif()
    endif()
  endforeach()
  suite_declare()
  file(WRITE "${suite_listing}" "${declared}")
endif()
include("${suite_listing}")
