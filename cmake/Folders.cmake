# The Qt modules every window library links.
set(PELORIN_QT_LIBS Qt6::Widgets Qt6::PrintSupport Qt6::Network)
include(${CMAKE_CURRENT_LIST_DIR}/Precompiled.cmake)

# Every source folder builds two static libraries:
#   <folder>_logic  the standard library only; its include path carries no Qt header
#   <folder>        the window classes, on Qt 6 and <folder>_logic
#
# pelorin_folder(NAME <folder>
#                LOGIC <sources...>   LOGIC_DEPS <targets...>
#                UI <sources...>      UI_DEPS <targets...>)
function(pelorin_folder)
  cmake_parse_arguments(F "" "NAME" "LOGIC;LOGIC_DEPS;UI;UI_DEPS" ${ARGN})
  set(logic ${F_NAME}_logic)
  if(NOT F_LOGIC)
    set(F_LOGIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${logic} STATIC ${F_LOGIC})
  target_include_directories(${logic} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${logic} PUBLIC ${F_LOGIC_DEPS} Threads::Threads)
  pelorin_precompile(${logic} LOGIC)

  if(NOT F_UI)
    set(F_UI ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${F_NAME} STATIC ${F_UI})
  set_target_properties(${F_NAME} PROPERTIES AUTOMOC ON)
  target_link_libraries(${F_NAME} PUBLIC ${logic} ${F_UI_DEPS} ${PELORIN_QT_LIBS})
  pelorin_precompile(${F_NAME} LIBRARY)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/SuiteTests.cmake)

# One GoogleTest executable, one CTest test per suite (cmake/SuiteTests.cmake).
# pelorin_test(<name> SOURCES <files...> LIBS <targets...> [QT])
function(pelorin_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE ${T_LIBS} test_support_qt GTest::gtest GTest::gmock Qt6::Test)
    set(headers TEST_QT)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock)
    set(headers TEST)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  pelorin_precompile(${name} ${headers})
  if(PELORIN_SANITIZE)
    # The sanitizer build's test sources (GoogleTest and Qt Test templates, fixtures) are two
    # thirds of its compile time and cost about 40 % less unoptimised; the code under test
    # stays at the preset's level.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  pelorin_suite_tests(${name}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1;TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
