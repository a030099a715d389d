# The import corpus tests read the GFM reference examples Debian ships gzipped.
find_package(ZLIB REQUIRED)
target_link_libraries(nivlet-tests PRIVATE ZLIB::ZLIB)

# libFuzzer target of the importers, seeded with one small file of each kind.
if(NIVLET_FUZZ)
  file(GLOB NIVLET_IMPORT_FUZZ_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/core/model/*.cpp ${PROJECT_SOURCE_DIR}/core/platform/*.cpp)
  # The PDF, recognition and DOCX adapters need poppler, qpdf, tesseract, libzip and pugixml, which
  # these importers do not use.
  list(FILTER NIVLET_IMPORT_FUZZ_SOURCES EXCLUDE REGEX "/(Pdf[^/]*|TextRecognition|ZipArchive|Xml)\\.cpp$")
  nivlet_clang_fuzzer(NAME ImportFuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportFuzz.cpp ${NIVLET_IMPORT_FUZZ_SOURCES}
    LIBRARIES -lcmark-gfm-extensions -lcmark-gfm -lgumbo -licui18n -licuuc -licudata -lcrypto -lcurl
    SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/import-seeds
    ARGUMENTS -max_len=65536 -timeout=10)
endif()
