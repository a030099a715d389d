# End-to-end checks of nivlet-mcp as a child process: a stand-in app serving the agent
# socket, a real MCP client from the SDK, and the fuzzer of the line classifier.
add_executable(nivlet-fake-app ${CMAKE_CURRENT_LIST_DIR}/FakeApp.cpp)
target_link_libraries(nivlet-fake-app PRIVATE NivletCore)
add_dependencies(nivlet-tests nivlet-mcp nivlet-fake-app nivlet-app)
target_compile_definitions(nivlet-tests PRIVATE
  NIVLET_MCP_PATH="$<TARGET_FILE:nivlet-mcp>"
  NIVLET_FAKE_APP_PATH="$<TARGET_FILE:nivlet-fake-app>"
  NIVLET_APP_PATH="$<TARGET_FILE:nivlet-app>")

# The MCP TypeScript SDK's client against nivlet-mcp (installed into tests/mcp-client by
# scripts/install-deps).
find_program(NODE_PROGRAM node)
if(NODE_PROGRAM AND EXISTS ${PROJECT_SOURCE_DIR}/tests/mcp-client/node_modules/@modelcontextprotocol/sdk)
  add_test(NAME BridgeSdkClient
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/sdk-client-check $<TARGET_FILE:nivlet-mcp> $<TARGET_FILE:nivlet-fake-app>)
  set_tests_properties(BridgeSdkClient PROPERTIES TIMEOUT 120)
endif()

# libFuzzer target of the line classifier, seeded with a few real lines.
if(NIVLET_FUZZ)
  nivlet_clang_fuzzer(NAME BridgeLineFuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LineFuzz.cpp
            ${PROJECT_SOURCE_DIR}/core/agent/AgentTools.cpp
            ${PROJECT_SOURCE_DIR}/core/agent/AgentToolsCatalogue.cpp
            ${PROJECT_SOURCE_DIR}/core/agent/AgentCall.cpp
            ${PROJECT_SOURCE_DIR}/core/agent/MCPMessage.cpp
            ${PROJECT_SOURCE_DIR}/core/platform/Json.cpp
            ${PROJECT_SOURCE_DIR}/core/platform/JsonScan.cpp
            ${PROJECT_SOURCE_DIR}/core/platform/Text.cpp
            ${PROJECT_SOURCE_DIR}/core/platform/UUID.cpp
            ${PROJECT_SOURCE_DIR}/core/system/AppIdentity.cpp
    LIBRARIES -licuuc -licudata
    SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/mcp-lines
    ARGUMENTS -max_len=8192 -dict=${CMAKE_CURRENT_LIST_DIR}/line-fuzz.dict)
endif()
