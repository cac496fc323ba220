# lv_add_test(name source... [LIBS lib...]) makes one GoogleTest program and registers its
# tests with CTest. The working directory is the build folder, where LORVANE.EXE is built.
include(GoogleTest)
function(lv_add_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE lorvane lv_platform lv_test_support GTest::gtest GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "LV_BUILD_DIR=${CMAKE_BINARY_DIR};LV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
