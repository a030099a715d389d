# The command-line tests run every program built under tools/, app/ and bridge/ as a person
# runs them.
add_dependencies(nivlet-tests nivlet-library nivlet-import-reader nivlet-ask nivlet-pdf-page nivlet-frames
                 nivlet-folder nivlet-typeset nivlet-figure nivlet-app nivlet-mcp)

# nivlet-figure as a build without npm's Mermaid makes it (scripts/run installs none): the pinned
# Mermaid's folder is one that does not exist. It sits beside the other programs.
add_executable(nivlet-figure-without-mermaid ${PROJECT_SOURCE_DIR}/tools/nivlet-figure/main.cpp
               ${PROJECT_SOURCE_DIR}/tools/nivlet-figure/FigureView.cpp ${PROJECT_SOURCE_DIR}/tools/ReaderConnection.cpp)
target_include_directories(nivlet-figure-without-mermaid PRIVATE ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(nivlet-figure-without-mermaid PRIVATE NivletCore)
target_compile_definitions(nivlet-figure-without-mermaid PRIVATE
  NIVLET_KATEX_DIR="/usr/share/javascript/katex"
  NIVLET_MERMAID_DIR="${PROJECT_BINARY_DIR}/no-mermaid")
set_target_properties(nivlet-figure-without-mermaid PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
add_dependencies(nivlet-tests nivlet-figure-without-mermaid)
