# The import tests start the reader process of PDF and DOCX files.
add_dependencies(nivlet-tests nivlet-import-reader)
# A folder of real files imported, the run killed in the middle and run again.
add_test(NAME BulkImport.KilledRunResumes
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/bulk-import.sh $<TARGET_FILE:nivlet-library> ${PROJECT_SOURCE_DIR})
# The PDF tests write their own small PDFs through qpdf (TestPdf).
target_sources(nivlet-tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TestPdf.cpp)
# Compiled alone: it chooses qpdf's pointer types with a macro before qpdf's first header, which a
# source batched before it could already have included.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/TestPdf.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_link_libraries(nivlet-tests PRIVATE PkgConfig::QPDF)
# The DOCX tests write their own small Word packages through libzip (TestDOCX).
target_sources(nivlet-tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TestDOCX.cpp)

# libFuzzer target of PDF page reading, seeded with small PDFs of text, columns, forms, an image
# and a table. The adapters that include qpdf's headers are compiled as C++17 (see ClangFuzzer).
if(NIVLET_FUZZ)
  file(GLOB NIVLET_PDF_FUZZ_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/core/import/PDF*.cpp ${PROJECT_SOURCE_DIR}/core/import/OCRImporter.cpp
       ${PROJECT_SOURCE_DIR}/core/import/FontStyle.cpp
       ${PROJECT_SOURCE_DIR}/core/model/*.cpp ${PROJECT_SOURCE_DIR}/core/platform/*.cpp)
  set(NIVLET_PDF_FUZZ_CXX17_SOURCES ${PROJECT_SOURCE_DIR}/core/platform/PdfDocument.cpp
      ${PROJECT_SOURCE_DIR}/core/platform/PdfObject.cpp)
  list(REMOVE_ITEM NIVLET_PDF_FUZZ_SOURCES ${NIVLET_PDF_FUZZ_CXX17_SOURCES})
  # The DOCX adapters need libzip and pugixml, the voice adapter espeak-ng and the font adapters
  # HarfBuzz, FreeType and fontconfig, which page reading does not use.
  list(FILTER NIVLET_PDF_FUZZ_SOURCES EXCLUDE REGEX "/(ZipArchive|XML|SpeechVoices|platform/Font[^/]*)\\.cpp$")
  nivlet_clang_fuzzer(NAME PDFPageFuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PDFPageFuzz.cpp ${NIVLET_PDF_FUZZ_SOURCES}
    CXX17_SOURCES ${NIVLET_PDF_FUZZ_CXX17_SOURCES}
    INCLUDES ${POPPLER_INCLUDE_DIRS} ${QPDF_INCLUDE_DIRS} ${TESSERACT_INCLUDE_DIRS}
    LIBRARIES -lpoppler -lqpdf -ltesseract -lgomp -lcmark-gfm-extensions -lcmark-gfm -lgumbo -licui18n -licuuc -licudata -lcrypto -lcurl
    SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/pdf-seeds
    ARGUMENTS -max_len=65536 -timeout=20)
endif()

# libFuzzer target of the DOCX reader over whole packages, seeded with the real documents.
if(NIVLET_FUZZ)
  file(GLOB NIVLET_DOCX_FUZZ_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/core/model/*.cpp ${PROJECT_SOURCE_DIR}/core/platform/*.cpp
       ${PROJECT_SOURCE_DIR}/core/import/DOCX*.cpp
       ${PROJECT_SOURCE_DIR}/core/import/OfficeBlocks.cpp ${PROJECT_SOURCE_DIR}/core/import/TextDecoding.cpp
       ${PROJECT_SOURCE_DIR}/core/import/ImportError.cpp ${PROJECT_SOURCE_DIR}/core/import/FontStyle.cpp)
  # The file entry point needs the whole dispatcher; the fuzzer reads packages from memory. The PDF,
  # recognition, voice and font adapters need poppler, qpdf, tesseract, espeak-ng, HarfBuzz and
  # fontconfig, which DOCX reading does not use.
  list(FILTER NIVLET_DOCX_FUZZ_SOURCES EXCLUDE REGEX "/(Pdf[^/]*|platform/Font[^/]*|TextRecognition|DOCXDocument|SpeechVoices)\\.cpp$")
  nivlet_clang_fuzzer(NAME DOCXFuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DOCXFuzz.cpp ${NIVLET_DOCX_FUZZ_SOURCES}
    LIBRARIES -lzip -lpugixml -lcmark-gfm-extensions -lcmark-gfm -lgumbo -licui18n -licuuc -licudata -lcrypto -lcurl
    SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/docx
    ARGUMENTS -max_len=262144 -timeout=10)
endif()
