# The import tests start the reader process of PDF and DOCX files.
add_dependencies(nivlet-tests nivlet-import-reader)
# A folder of real files imported, the run killed in the middle and run again.
add_test(NAME BulkImport.KilledRunResumes
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/bulk-import.sh $<TARGET_FILE:nivlet-library> ${PROJECT_SOURCE_DIR})
# The PDF tests write their own small PDFs through qpdf (TestPdf).
target_sources(nivlet-tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TestPdf.cpp)
target_link_libraries(nivlet-tests PRIVATE PkgConfig::QPDF)
