# The ask and page commands of nivlet-library run inside the test binary, on the fake engines.
target_sources(nivlet-tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/nivlet-library/AskCommand.cpp
                                    ${PROJECT_SOURCE_DIR}/tools/nivlet-library/PageCommand.cpp
                                    ${PROJECT_SOURCE_DIR}/tools/nivlet-library/ProjectCommands.cpp
                                    ${PROJECT_SOURCE_DIR}/tools/nivlet-library/DocumentNames.cpp
                                    ${PROJECT_SOURCE_DIR}/tools/ReaderConnection.cpp)
target_include_directories(nivlet-tests PRIVATE ${PROJECT_SOURCE_DIR}/tools)

# So do its commands that print, ask for and store section plans and summaries.
target_sources(nivlet-tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/nivlet-library/PlanCommands.cpp)
