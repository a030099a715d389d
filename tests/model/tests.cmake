# The import corpus tests read the GFM reference examples Debian ships gzipped.
find_package(ZLIB REQUIRED)
target_link_libraries(nivlet-tests PRIVATE ZLIB::ZLIB)

# libFuzzer target of the importers, built with clang (each source its own job, so the build
# runs them side by side) and run for a bounded time as a test, seeded with one small file of
# each kind.
if(NIVLET_FUZZ)
  find_program(NIVLET_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  file(GLOB NIVLET_IMPORT_FUZZ_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/core/model/*.cpp ${PROJECT_SOURCE_DIR}/core/platform/*.cpp)
  list(APPEND NIVLET_IMPORT_FUZZ_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportFuzz.cpp)
  set(NIVLET_IMPORT_FUZZ_DIR ${CMAKE_CURRENT_BINARY_DIR}/import-fuzz-objects)
  file(MAKE_DIRECTORY ${NIVLET_IMPORT_FUZZ_DIR})
  set(NIVLET_IMPORT_FUZZ_OBJECTS)
  foreach(source IN LISTS NIVLET_IMPORT_FUZZ_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    set(object ${NIVLET_IMPORT_FUZZ_DIR}/${name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${NIVLET_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined
              -fno-sanitize-recover=undefined -DNIVLET_RELEASE_BUNDLE_ID="${NIVLET_RELEASE_BUNDLE_ID}"
              -I${PROJECT_SOURCE_DIR}/core -c ${source} -o ${object}
      DEPENDS ${source}
      IMPLICIT_DEPENDS CXX ${source}
      VERBATIM)
    list(APPEND NIVLET_IMPORT_FUZZ_OBJECTS ${object})
  endforeach()
  set(NIVLET_IMPORT_FUZZER ${CMAKE_CURRENT_BINARY_DIR}/import-fuzz)
  add_custom_command(
    OUTPUT ${NIVLET_IMPORT_FUZZER}
    COMMAND ${NIVLET_CLANGXX} -fsanitize=fuzzer,address,undefined ${NIVLET_IMPORT_FUZZ_OBJECTS}
            -lcmark-gfm-extensions -lcmark-gfm -lgumbo -licui18n -licuuc -licudata -lcrypto
            -o ${NIVLET_IMPORT_FUZZER}
    DEPENDS ${NIVLET_IMPORT_FUZZ_OBJECTS}
    COMMENT "Linking the importers' fuzz target"
    VERBATIM)
  add_custom_target(import-fuzz ALL DEPENDS ${NIVLET_IMPORT_FUZZER})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/import-corpus)
  add_test(NAME ImportFuzz
    COMMAND ${NIVLET_IMPORT_FUZZER} -max_total_time=20 -max_len=4096 -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 ${CMAKE_CURRENT_BINARY_DIR}/import-corpus ${PROJECT_SOURCE_DIR}/tests/fixtures/import-seeds)
  set_tests_properties(ImportFuzz PROPERTIES TIMEOUT 120)
endif()
