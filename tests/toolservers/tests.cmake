# The library's tool server: the fuzzer of its request reader and session protocol, and the
# MCP TypeScript SDK's own client over HTTP against a session on a real library.

find_program(NODE_PROGRAM node)
if(NODE_PROGRAM AND EXISTS ${PROJECT_SOURCE_DIR}/tests/mcp-client/node_modules/@modelcontextprotocol/sdk)
  add_test(NAME ToolServerSdkClient
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/tool-server-client-check $<TARGET_FILE:nivlet-library>
            ${PROJECT_SOURCE_DIR}/tests/agent-tools/node_modules/.bin/claude)
  set_tests_properties(ToolServerSdkClient PROPERTIES TIMEOUT 180)
endif()

if(NIVLET_FUZZ)
  nivlet_clang_fuzzer(NAME ToolRequestFuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ToolRequestFuzz.cpp
            ${PROJECT_SOURCE_DIR}/core/platform/IncomingHTTPRequest.cpp
            ${PROJECT_SOURCE_DIR}/core/toolservers/LibraryToolProtocol.cpp
            ${PROJECT_SOURCE_DIR}/core/agent/MCPMessage.cpp
            ${PROJECT_SOURCE_DIR}/core/platform/Json.cpp
            ${PROJECT_SOURCE_DIR}/core/platform/Text.cpp
            ${PROJECT_SOURCE_DIR}/core/platform/UUID.cpp
    LIBRARIES -licuuc -licudata
    SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/tool-requests
    ARGUMENTS -max_len=70000)
endif()
