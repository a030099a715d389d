# A child process with scripted behaviour (exit codes, floods, signals, grandchildren)
# for the child-process tests; they find it through NIVLET_TEST_CHILD.
add_executable(nivlet-test-child ${CMAKE_CURRENT_LIST_DIR}/TestChild.cpp)
add_dependencies(nivlet-tests nivlet-test-child)
target_compile_definitions(nivlet-tests PRIVATE NIVLET_TEST_CHILD="$<TARGET_FILE:nivlet-test-child>")
