# The image-header reader's libFuzzer target (it needs nothing but the standard library),
# seeded with a small file of every format it reads.
nivlet_clang_fuzzer(NAME ImageHeaderFuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageHeaderFuzz.cpp ${PROJECT_SOURCE_DIR}/core/platform/ImageHeader.cpp
  SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/images
  ARGUMENTS -max_total_time=20 -max_len=4096)
