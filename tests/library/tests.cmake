# The library command on a real folder: open (migrate), back up, list, restore.
add_test(NAME LibraryCommand.OpensBacksUpAndRestores
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-command.sh $<TARGET_FILE:nivlet-library>)
# Importing Markdown and text files into a library folder and searching them.
add_test(NAME LibraryCommand.ImportsAndSearches
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-import.sh $<TARGET_FILE:nivlet-library>)
# Several processes on one library at once: the library command beside a worker program.
add_executable(library-worker ${CMAKE_CURRENT_LIST_DIR}/LibraryWorker.cpp)
target_link_libraries(library-worker PRIVATE NivletCore)
add_test(NAME LibraryCommand.SharesOneLibraryBetweenProcesses
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-processes.sh $<TARGET_FILE:nivlet-library>
                 $<TARGET_FILE:library-worker>)
set_tests_properties(LibraryCommand.SharesOneLibraryBetweenProcesses PROPERTIES TIMEOUT 600)
# Highlights and read state of a real library through the library command.
add_test(NAME LibraryCommand.ShowsHighlightsAndReadState
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-highlights.sh $<TARGET_FILE:nivlet-library>)
# Projects and folders of a real library through the library command.
add_test(NAME LibraryCommand.ListsAndChangesProjectsAndFolders
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-projects.sh $<TARGET_FILE:nivlet-library>)
# Margin notes and proposed edits of a real library through the library command.
add_test(NAME LibraryCommand.ListsMarginNotesAndDecidesProposals
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-margin.sh $<TARGET_FILE:nivlet-library>)
# Forgetting a document and everything through the library command, with its confirmation.
add_test(NAME LibraryCommand.ForgetsWithConfirmation
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-forget.sh $<TARGET_FILE:nivlet-library>)
# Two documents of one title: ids in every listing, the title refused, one forgotten by its id.
add_test(NAME LibraryCommand.TellsDocumentsOfOneTitleApart
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/library-titles.sh $<TARGET_FILE:nivlet-library>)

# libFuzzer target of the passage query parser: its match texts always run through FTS5 MATCH.
if(NIVLET_FUZZ)
  nivlet_fuzz_model_sources(NIVLET_QUERY_FUZZ_SOURCES)
  nivlet_clang_fuzzer(NAME PassageQueryFuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PassageQueryFuzz.cpp ${NIVLET_QUERY_FUZZ_SOURCES}
            ${PROJECT_SOURCE_DIR}/core/library/LibrarySearch.cpp
            ${PROJECT_SOURCE_DIR}/core/library/PassageQuery.cpp
            ${PROJECT_SOURCE_DIR}/core/library/PassageDates.cpp
            ${PROJECT_SOURCE_DIR}/core/reading/StopWords.cpp
    LIBRARIES ${NIVLET_FUZZ_MODEL_LIBRARIES} -lsqlite3
    SEEDS ${PROJECT_SOURCE_DIR}/tests/fixtures/query-seeds
    ARGUMENTS -max_len=4096 -timeout=10)
endif()
