# Registers each GoogleTest suite of a test program as one ctest test. Starting the sanitized test
# program costs about half a second, so one start per suite instead of one per test saves minutes
# of a two-core run; within a suite the tests run in order in one process, as they do when the
# program is run by hand.
#
#   nivlet_gtest_suites(<target> TIMEOUT <seconds>)
#
# After each build of <target> its suites are listed (--gtest_list_tests) into a file that ctest
# reads; a program that was never built registers one test that fails and says so.
function(nivlet_gtest_suites target)
  cmake_parse_arguments(SUITES "" "TIMEOUT" "" ${ARGN})
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}-suites.cmake)
  set(loader ${CMAKE_CURRENT_BINARY_DIR}/${target}-suites-loader.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D LISTING=${listing}
            -D TIMEOUT=${SUITES_TIMEOUT} -P ${PROJECT_SOURCE_DIR}/tests/ListGTestSuites.cmake
    BYPRODUCTS ${listing}
    VERBATIM)
  file(WRITE ${loader}
    "if(EXISTS \"${listing}\")\n"
    "  include(\"${listing}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${loader})
endfunction()
