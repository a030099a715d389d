# The import corpus tests read the GFM reference examples Debian ships gzipped.
find_package(ZLIB REQUIRED)
target_link_libraries(nivlet-tests PRIVATE ZLIB::ZLIB)

# libFuzzer target of the importers, seeded with one small file of each kind.
if(NIVLET_FUZZ)
  nivlet_fuzz_model_sources(NIVLET_IMPORT_FUZZ_SOURCES)
  nivlet_clang_fuzzer(NAME ImportFuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportFuzz.cpp ${NIVLET_IMPORT_FUZZ_SOURCES}
    LIBRARIES ${NIVLET_FUZZ_MODEL_LIBRARIES}
    SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/import-seeds
    ARGUMENTS -max_len=65536 -timeout=10)
endif()
