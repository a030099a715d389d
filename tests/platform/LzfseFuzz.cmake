# The LZFSE decoder's libFuzzer target (the codec's sources need nothing but the standard
# library), seeded with the reference vectors.
file(GLOB NIVLET_LZFSE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/platform/Lzfse*.cpp)
nivlet_clang_fuzzer(NAME LzfseFuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LzfseFuzz.cpp ${NIVLET_LZFSE_SOURCES}
  SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/lzfse
  ARGUMENTS -max_total_time=30 -max_len=16384)
