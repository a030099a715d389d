# The main job end to end: the SDK client, nivlet-mcp, nivlet-app and a real library, then
# nivlet-library and the real claude CLI (both installed by scripts/install-deps).
set(NIVLET_CLAUDE_CLI ${PROJECT_SOURCE_DIR}/tests/agent-tools/node_modules/.bin/claude)
add_test(NAME AppEndToEnd
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/app-end-to-end $<TARGET_FILE:nivlet-mcp> $<TARGET_FILE:nivlet-app>
          $<TARGET_FILE:nivlet-library> ${NIVLET_CLAUDE_CLI})
set_tests_properties(AppEndToEnd PROPERTIES TIMEOUT 180)
add_dependencies(nivlet-tests nivlet-app)

# The voices nivlet-app offers for a language, against the installed espeak-ng's own list.
add_test(NAME AppVoices COMMAND ${CMAKE_CURRENT_LIST_DIR}/app-voices $<TARGET_FILE:nivlet-app>)

# nivlet-app's arguments and support folder, and a bridge with no nivlet-app beside it.
add_test(NAME AppArguments
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/app-arguments $<TARGET_FILE:nivlet-app> $<TARGET_FILE:nivlet-mcp>)
