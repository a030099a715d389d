# End-to-end checks of nivlet-mcp as a child process: a stand-in app serving the agent
# socket, a real MCP client from the SDK, and the fuzzer of the line classifier.
add_executable(nivlet-fake-app ${CMAKE_CURRENT_LIST_DIR}/FakeApp.cpp)
target_link_libraries(nivlet-fake-app PRIVATE NivletCore)
add_dependencies(nivlet-tests nivlet-mcp nivlet-fake-app)
target_compile_definitions(nivlet-tests PRIVATE
  NIVLET_MCP_PATH="$<TARGET_FILE:nivlet-mcp>"
  NIVLET_FAKE_APP_PATH="$<TARGET_FILE:nivlet-fake-app>")

# The MCP TypeScript SDK's client against nivlet-mcp (installed into tests/mcp-client by
# scripts/install-deps).
find_program(NODE_PROGRAM node)
if(NODE_PROGRAM AND EXISTS ${PROJECT_SOURCE_DIR}/tests/mcp-client/node_modules/@modelcontextprotocol/sdk)
  add_test(NAME BridgeSdkClient
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/sdk-client-check $<TARGET_FILE:nivlet-mcp> $<TARGET_FILE:nivlet-fake-app>)
  set_tests_properties(BridgeSdkClient PROPERTIES TIMEOUT 120)
endif()

# libFuzzer target of the line classifier, built with clang (the project compiles with
# GCC) and run for a bounded time as a test, seeded with a few real lines.
if(NIVLET_FUZZ)
  find_program(NIVLET_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  set(NIVLET_LINE_FUZZ_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LineFuzz.cpp
    ${PROJECT_SOURCE_DIR}/core/agent/AgentTools.cpp
    ${PROJECT_SOURCE_DIR}/core/agent/AgentToolsCatalogue.cpp
    ${PROJECT_SOURCE_DIR}/core/agent/AgentCall.cpp
    ${PROJECT_SOURCE_DIR}/core/agent/MCPMessage.cpp
    ${PROJECT_SOURCE_DIR}/core/platform/Json.cpp
    ${PROJECT_SOURCE_DIR}/core/platform/Text.cpp
    ${PROJECT_SOURCE_DIR}/core/platform/Uuid.cpp
    ${PROJECT_SOURCE_DIR}/core/system/AppIdentity.cpp)
  file(GLOB NIVLET_LINE_FUZZ_HEADERS ${PROJECT_SOURCE_DIR}/core/agent/*.h ${PROJECT_SOURCE_DIR}/core/platform/*.h
       ${PROJECT_SOURCE_DIR}/core/system/AppIdentity.h)
  set(NIVLET_LINE_FUZZER ${CMAKE_CURRENT_BINARY_DIR}/line-fuzz)
  add_custom_command(
    OUTPUT ${NIVLET_LINE_FUZZER}
    COMMAND ${NIVLET_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -DNIVLET_RELEASE_BUNDLE_ID="${NIVLET_RELEASE_BUNDLE_ID}"
            -I${PROJECT_SOURCE_DIR}/core ${NIVLET_LINE_FUZZ_SOURCES} -licuuc -licudata
            -o ${NIVLET_LINE_FUZZER}
    DEPENDS ${NIVLET_LINE_FUZZ_SOURCES} ${NIVLET_LINE_FUZZ_HEADERS}
    COMMENT "Building the line classifier fuzz target"
    VERBATIM)
  add_custom_target(line-fuzz ALL DEPENDS ${NIVLET_LINE_FUZZER})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/line-corpus)
  add_test(NAME BridgeLineFuzz
    COMMAND ${NIVLET_LINE_FUZZER} -max_total_time=20 -max_len=8192 -dict=${CMAKE_CURRENT_LIST_DIR}/line-fuzz.dict -rss_limit_mb=2048 -print_final_stats=1
            ${CMAKE_CURRENT_BINARY_DIR}/line-corpus ${PROJECT_SOURCE_DIR}/tests/fixtures/mcp-lines)
  set_tests_properties(BridgeLineFuzz PROPERTIES TIMEOUT 120)
endif()
