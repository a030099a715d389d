# The LZFSE decoder's libFuzzer target, built with clang whatever compiles the rest (the
# codec's sources need nothing but the standard library), and run for a bounded time as a
# test, seeded with the reference vectors.
find_program(NIVLET_CLANGXX NAMES clang++ clang++-14 REQUIRED)
file(GLOB NIVLET_LZFSE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/platform/Lzfse*.cpp)
file(GLOB NIVLET_LZFSE_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/platform/Lzfse*.h)
set(NIVLET_LZFSE_FUZZER ${CMAKE_CURRENT_BINARY_DIR}/lzfse-fuzz)
add_custom_command(
  OUTPUT ${NIVLET_LZFSE_FUZZER}
  COMMAND ${NIVLET_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
          -I${PROJECT_SOURCE_DIR}/core ${CMAKE_CURRENT_LIST_DIR}/LzfseFuzz.cpp ${NIVLET_LZFSE_SOURCES}
          -o ${NIVLET_LZFSE_FUZZER}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/LzfseFuzz.cpp ${NIVLET_LZFSE_SOURCES} ${NIVLET_LZFSE_HEADERS}
          ${PROJECT_SOURCE_DIR}/core/platform/Bytes.h ${PROJECT_SOURCE_DIR}/core/platform/Error.h
  COMMENT "Building the LZFSE fuzz target"
  VERBATIM)
add_custom_target(lzfse-fuzz ALL DEPENDS ${NIVLET_LZFSE_FUZZER})
add_test(NAME LzfseFuzz
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
          ${NIVLET_LZFSE_FUZZER} -max_total_time=30 -max_len=16384 -rss_limit_mb=2048 -print_final_stats=1
          ${CMAKE_CURRENT_BINARY_DIR}/lzfse-corpus ${PROJECT_SOURCE_DIR}/tests/fixtures/lzfse)
# libFuzzer keeps what it finds in the first folder, which must exist.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/lzfse-corpus)
set_tests_properties(LzfseFuzz PROPERTIES TIMEOUT 120)
