# Figure pages in Debian's headless chromium: one program, so that the whole suite shares one
# browser, and nivlet-figure's own figure view. It fails, never skips, when the browser or the
# pinned scripts are missing.
add_executable(nivlet-figure-browser ${CMAKE_CURRENT_LIST_DIR}/FigureBrowser.cpp ${CMAKE_CURRENT_LIST_DIR}/FigureViewBrowser.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/TempFolder.cpp)
target_include_directories(nivlet-figure-browser PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(nivlet-figure-browser PRIVATE NivletCore GTest::gtest_main)
target_compile_definitions(nivlet-figure-browser PRIVATE
  NIVLET_BINARY_DIR="${PROJECT_BINARY_DIR}"
  NIVLET_KATEX_DIR="/usr/share/javascript/katex"
  NIVLET_MERMAID_DIR="${PROJECT_SOURCE_DIR}/assets/figures/node_modules/mermaid/dist")
add_dependencies(nivlet-tests nivlet-figure-browser)
add_dependencies(nivlet-figure-browser nivlet-figure)
add_test(NAME FigureBrowser COMMAND nivlet-figure-browser)
set_tests_properties(FigureBrowser PROPERTIES TIMEOUT 300)
