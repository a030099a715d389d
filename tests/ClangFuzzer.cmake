# libFuzzer targets are built with clang whatever compiles the rest (GCC has no libFuzzer), each
# source its own job so the build runs them side by side, and run for a bounded time as a test.
# Unoptimised, with line tables only: the targets compile a second copy of much of the core, and
# optimising it with full debug information cost more of a two-core CI run than the few seconds
# of fuzzing it speeds up; crash reports still name files and lines.
#
#   nivlet_clang_fuzzer(NAME <test> SOURCES <files…> [CXX17_SOURCES <files…>] [INCLUDES <folders…>]
#                       [LIBRARIES <-l…>] SEEDS <folder> [ARGUMENTS <libFuzzer options…>])
#
# CXX17_SOURCES are compiled as C++17: qpdf's headers do not build under clang 14 in C++20 mode.
#
# What libFuzzer finds goes into a corpus folder in the build tree, read again by later runs.
find_program(NIVLET_CLANGXX NAMES clang++ clang++-14 REQUIRED)

# Objects are shared between targets: the model and platform sources most targets link are
# compiled once. A source's object is made by the rule of the first target that names it, and
# each target is built after the one before it, so no two targets make one object at once.
set(NIVLET_FUZZ_OBJECTS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-objects)
file(MAKE_DIRECTORY ${NIVLET_FUZZ_OBJECTS})

function(nivlet_clang_fuzzer)
  cmake_parse_arguments(FUZZ "" "NAME;SEEDS" "SOURCES;CXX17_SOURCES;INCLUDES;LIBRARIES;ARGUMENTS" ${ARGN})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${FUZZ_NAME})
  file(MAKE_DIRECTORY ${folder}/corpus)
  set(includes -I${PROJECT_SOURCE_DIR}/core)
  foreach(include IN LISTS FUZZ_INCLUDES)
    list(APPEND includes -I${include})
  endforeach()
  set(objects)
  foreach(source IN LISTS FUZZ_SOURCES FUZZ_CXX17_SOURCES)
    set(standard c++20)
    if(source IN_LIST FUZZ_CXX17_SOURCES)
      set(standard c++17)
    endif()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(REGEX REPLACE "[/.+]" "_" key "${relative}-${standard}")
    set(object ${NIVLET_FUZZ_OBJECTS}/${key}.o)
    get_property(made GLOBAL PROPERTY NIVLET_FUZZ_OBJECTS_MADE)
    if(NOT object IN_LIST made)
      add_custom_command(
        OUTPUT ${object}
        COMMAND ${NIVLET_CLANGXX} -std=${standard} -O0 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined
                -fno-sanitize-recover=undefined -DNIVLET_RELEASE_BUNDLE_ID="${NIVLET_RELEASE_BUNDLE_ID}"
                ${includes} -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source}
        DEPFILE ${object}.d
        VERBATIM)
      set_property(GLOBAL APPEND PROPERTY NIVLET_FUZZ_OBJECTS_MADE ${object})
    endif()
    list(APPEND objects ${object})
  endforeach()
  set(program ${folder}/fuzz)
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${NIVLET_CLANGXX} -fsanitize=fuzzer,address,undefined ${objects} ${FUZZ_LIBRARIES} -o ${program}
    DEPENDS ${objects}
    COMMENT "Linking the fuzz target ${FUZZ_NAME}"
    VERBATIM)
  add_custom_target(${FUZZ_NAME}-program ALL DEPENDS ${program})
  get_property(previous GLOBAL PROPERTY NIVLET_LAST_FUZZ_PROGRAM)
  if(previous)
    add_dependencies(${FUZZ_NAME}-program ${previous})
  endif()
  set_property(GLOBAL PROPERTY NIVLET_LAST_FUZZ_PROGRAM ${FUZZ_NAME}-program)
  add_test(NAME ${FUZZ_NAME}
    COMMAND ${program} -max_total_time=20 -rss_limit_mb=2048 -print_final_stats=1 ${FUZZ_ARGUMENTS}
            ${folder}/corpus ${FUZZ_SEEDS})
  set_tests_properties(${FUZZ_NAME} PROPERTIES TIMEOUT 120)
endfunction()

# The document model and the platform layer without the PDF, font, recognition, DOCX and voice
# adapters (which need poppler, qpdf, HarfBuzz, FreeType, fontconfig, tesseract, libzip, pugixml and
# espeak-ng), for targets that link the model's records.
# Link them with NIVLET_FUZZ_MODEL_LIBRARIES.
function(nivlet_fuzz_model_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/model/*.cpp ${PROJECT_SOURCE_DIR}/core/platform/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(Pdf[^/]*|platform/Font[^/]*|TextRecognition|ZipArchive|Xml|SpeechVoices)\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
set(NIVLET_FUZZ_MODEL_LIBRARIES -lcmark-gfm-extensions -lcmark-gfm -lgumbo -licui18n -licuuc -licudata -lcrypto -lcurl)
