# libFuzzer targets are built with clang whatever compiles the rest (GCC has no libFuzzer), and run
# for a bounded time as a test. Unoptimised, with line tables only: the targets compile a second
# copy of much of the core, and optimising it with full debug information cost more of a two-core
# CI run than the few seconds of fuzzing it speeds up; crash reports still name files and lines.
#
#   nivlet_clang_fuzzer(NAME <test> SOURCES <files…> [CXX17_SOURCES <files…>] [INCLUDES <folders…>]
#                       [LIBRARIES <-l…>] SEEDS <folder> [ARGUMENTS <libFuzzer options…>])
#
# CXX17_SOURCES are compiled as C++17: qpdf's headers do not build under clang 14 in C++20 mode.
#
# The core sources of every target are compiled once, together: nivlet_clang_fuzz_core() (called
# after the last target is declared) batches the union of them into a few larger sources, since
# at -O0 with sanitizers most of a source's time goes to instantiating the same templates again,
# and archives the objects into one library that every target links. A target's own source (its
# LLVMFuzzerTestOneInput) is compiled alone. Every target links every target's libraries, since a
# batch it needs may hold a source that another target brought.
#
# What libFuzzer finds goes into a corpus folder in the build tree, read again by later runs.
find_program(NIVLET_CLANGXX NAMES clang++ clang++-14 REQUIRED)

set(NIVLET_FUZZ_CORE_BATCH 16 CACHE STRING "Core sources compiled together in one batch for the fuzz targets")
set(NIVLET_FUZZ_OBJECTS ${CMAKE_CURRENT_BINARY_DIR}/fuzz-objects)
file(MAKE_DIRECTORY ${NIVLET_FUZZ_OBJECTS})
set(NIVLET_FUZZ_CORE_LIBRARY ${NIVLET_FUZZ_OBJECTS}/libnivlet-fuzz-core.a)
set(NIVLET_FUZZ_FLAGS -O0 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -DNIVLET_RELEASE_BUNDLE_ID="${NIVLET_RELEASE_BUNDLE_ID}")

# One clang compile of `source` (a file or a batch) into `object`, as C++ `standard`.
function(nivlet_fuzz_compile source object standard includes)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${NIVLET_CLANGXX} -std=${standard} ${NIVLET_FUZZ_FLAGS} ${includes}
            -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    VERBATIM)
endfunction()

function(nivlet_clang_fuzzer)
  cmake_parse_arguments(FUZZ "" "NAME;SEEDS" "SOURCES;CXX17_SOURCES;INCLUDES;LIBRARIES;ARGUMENTS" ${ARGN})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${FUZZ_NAME})
  file(MAKE_DIRECTORY ${folder}/corpus)
  set(own)
  foreach(source IN LISTS FUZZ_SOURCES)
    string(FIND "${source}" "${PROJECT_SOURCE_DIR}/core/" at)
    if(at EQUAL 0)
      set_property(GLOBAL APPEND PROPERTY NIVLET_FUZZ_CORE_SOURCES ${source})
    else()
      list(APPEND own ${source})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY NIVLET_FUZZ_CORE_CXX17_SOURCES ${FUZZ_CXX17_SOURCES})
  set_property(GLOBAL APPEND PROPERTY NIVLET_FUZZ_INCLUDES ${FUZZ_INCLUDES})
  set_property(GLOBAL APPEND PROPERTY NIVLET_FUZZ_LIBRARIES ${FUZZ_LIBRARIES})
  set_property(GLOBAL APPEND PROPERTY NIVLET_FUZZ_TARGETS ${FUZZ_NAME})

  set(includes -I${PROJECT_SOURCE_DIR}/core)
  foreach(include IN LISTS FUZZ_INCLUDES)
    list(APPEND includes -I${include})
  endforeach()
  set(objects)
  foreach(source IN LISTS own)
    get_filename_component(stem ${source} NAME_WE)
    set(object ${folder}/${stem}.o)
    nivlet_fuzz_compile(${source} ${object} c++20 "${includes}")
    list(APPEND objects ${object})
  endforeach()
  set_property(GLOBAL PROPERTY NIVLET_FUZZ_${FUZZ_NAME}_OBJECTS ${objects})

  add_test(NAME ${FUZZ_NAME}
    COMMAND ${folder}/fuzz -max_total_time=20 -rss_limit_mb=2048 -print_final_stats=1 ${FUZZ_ARGUMENTS}
            ${folder}/corpus ${FUZZ_SEEDS})
  set_tests_properties(${FUZZ_NAME} PROPERTIES TIMEOUT 120)
endfunction()

# Writes `sources` as batches of includes named <prefix>-<n>.cpp and appends the batch files to
# `out`. Written only when changed, so that configuring again rebuilds nothing.
function(nivlet_fuzz_batches prefix sources out)
  set(batches ${${out}})
  list(LENGTH sources count)
  set(index 0)
  set(start 0)
  while(start LESS count)
    math(EXPR length "${count} - ${start}")
    if(length GREATER NIVLET_FUZZ_CORE_BATCH)
      set(length ${NIVLET_FUZZ_CORE_BATCH})
    endif()
    list(SUBLIST sources ${start} ${length} members)
    set(content "")
    foreach(member IN LISTS members)
      string(APPEND content "#include \"${member}\"\n")
    endforeach()
    set(batch ${NIVLET_FUZZ_OBJECTS}/${prefix}-${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
    list(APPEND batches ${batch})
    math(EXPR start "${start} + ${length}")
    math(EXPR index "${index} + 1")
  endwhile()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# Compiles the core sources of every declared target in batches, archives them and links each
# target against the archive.
function(nivlet_clang_fuzz_core)
  get_property(sources GLOBAL PROPERTY NIVLET_FUZZ_CORE_SOURCES)
  get_property(cxx17 GLOBAL PROPERTY NIVLET_FUZZ_CORE_CXX17_SOURCES)
  get_property(folders GLOBAL PROPERTY NIVLET_FUZZ_INCLUDES)
  get_property(libraries GLOBAL PROPERTY NIVLET_FUZZ_LIBRARIES)
  get_property(targets GLOBAL PROPERTY NIVLET_FUZZ_TARGETS)
  list(REMOVE_DUPLICATES sources)
  list(REMOVE_DUPLICATES cxx17)
  list(REMOVE_ITEM sources ${cxx17})
  # Sorted, so that a batch holds neighbouring files of one folder and adding a source moves few.
  list(SORT sources)
  list(SORT cxx17)
  list(REMOVE_DUPLICATES folders)
  list(REMOVE_DUPLICATES libraries)
  set(includes -I${PROJECT_SOURCE_DIR}/core)
  foreach(folder IN LISTS folders)
    list(APPEND includes -I${folder})
  endforeach()

  set(batches)
  nivlet_fuzz_batches(core "${sources}" batches)
  set(objects)
  foreach(batch IN LISTS batches)
    nivlet_fuzz_compile(${batch} ${batch}.o c++20 "${includes}")
    list(APPEND objects ${batch}.o)
  endforeach()
  # qpdf's adapters stay out of the C++20 batches: each is compiled alone as C++17.
  foreach(source IN LISTS cxx17)
    get_filename_component(stem ${source} NAME_WE)
    set(object ${NIVLET_FUZZ_OBJECTS}/cxx17-${stem}.o)
    nivlet_fuzz_compile(${source} ${object} c++17 "${includes}")
    list(APPEND objects ${object})
  endforeach()

  add_custom_command(
    OUTPUT ${NIVLET_FUZZ_CORE_LIBRARY}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${NIVLET_FUZZ_CORE_LIBRARY}
    COMMAND ${CMAKE_AR} qcs ${NIVLET_FUZZ_CORE_LIBRARY} ${objects}
    DEPENDS ${objects}
    COMMENT "Archiving the core objects of the fuzz targets"
    VERBATIM)

  set(programs)
  foreach(target IN LISTS targets)
    get_property(own GLOBAL PROPERTY NIVLET_FUZZ_${target}_OBJECTS)
    set(program ${CMAKE_CURRENT_BINARY_DIR}/${target}/fuzz)
    add_custom_command(
      OUTPUT ${program}
      COMMAND ${NIVLET_CLANGXX} -fsanitize=fuzzer,address,undefined ${own} ${NIVLET_FUZZ_CORE_LIBRARY}
              -Wl,--as-needed ${libraries} -o ${program}
      DEPENDS ${own} ${NIVLET_FUZZ_CORE_LIBRARY}
      COMMENT "Linking the fuzz target ${target}"
      VERBATIM)
    list(APPEND programs ${program})
  endforeach()
  # One target for every program: the archive has one rule, which two targets must not run at once.
  add_custom_target(nivlet-fuzz-programs ALL DEPENDS ${programs})
endfunction()

# The document model and the platform layer without the PDF, font, recognition, DOCX and voice
# adapters (which need poppler, qpdf, HarfBuzz, FreeType, fontconfig, tesseract, libzip, pugixml and
# espeak-ng), for targets that link the model's records.
# Link them with NIVLET_FUZZ_MODEL_LIBRARIES.
function(nivlet_fuzz_model_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/model/*.cpp ${PROJECT_SOURCE_DIR}/core/platform/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(Pdf[^/]*|platform/Font[^/]*|TextRecognition|ZipArchive|XML|SpeechVoices)\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
set(NIVLET_FUZZ_MODEL_LIBRARIES -lcmark-gfm-extensions -lcmark-gfm -lgumbo -licui18n -licuuc -licudata -lcrypto -lcurl)
