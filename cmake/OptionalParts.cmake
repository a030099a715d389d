# The tests and the benchmarks need packages the main job does not: scripts/install-deps installs
# the main job's, and with --tests theirs too. NIVLET_TESTS and NIVLET_BENCH are each ON (their
# packages are required), OFF, or AUTO: built when their packages are installed, else left out
# with a message that names what is missing and the command that installs it.

set(NIVLET_TESTS AUTO CACHE STRING "Build the tests: ON, OFF, or AUTO (when their packages are installed)")
set(NIVLET_BENCH AUTO CACHE STRING "Build the benchmarks: ON, OFF, or AUTO (when their packages are installed)")
set_property(CACHE NIVLET_TESTS PROPERTY STRINGS ON OFF AUTO)
set_property(CACHE NIVLET_BENCH PROPERTY STRINGS ON OFF AUTO)

# Sets <part>_BUILD to whether the part is built; `missing` lists the Debian packages it lacks.
function(nivlet_optional_part part what missing)
  list(JOIN missing " " missing)
  set(install "scripts/install-deps --tests installs them")
  if(${part} STREQUAL "AUTO")
    if(missing)
      message(WARNING "Leaving out ${what}: ${missing} not installed; ${install}.")
      set(build OFF)
    else()
      set(build ON)
    endif()
  elseif(${part})
    if(missing)
      message(FATAL_ERROR "Building ${what} needs ${missing}, not installed; ${install} (or configure with -D${part}=AUTO).")
    endif()
    set(build ON)
  else()
    set(build OFF)
  endif()
  set(${part}_BUILD ${build} PARENT_SCOPE)
endfunction()

# The packages are looked for here, once; their targets reach tests/ and bench/ from this folder.
set(NIVLET_TESTS_MISSING)
if(NIVLET_TESTS)
  find_package(GTest 1.12 CONFIG QUIET)
  if(NOT GTest_FOUND)
    list(APPEND NIVLET_TESTS_MISSING libgtest-dev libgmock-dev)
  endif()
  if(NOT Python3_Interpreter_FOUND)
    list(APPEND NIVLET_TESTS_MISSING python3)
  endif()
endif()
nivlet_optional_part(NIVLET_TESTS "the tests" "${NIVLET_TESTS_MISSING}")

set(NIVLET_BENCH_MISSING)
# Looks for a pkg-config module (its target is PkgConfig::<prefix>); lists `package` when it is missing.
macro(nivlet_bench_module prefix module package)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    list(APPEND NIVLET_BENCH_MISSING ${package})
  endif()
endmacro()
if(NIVLET_BENCH)
  find_package(benchmark CONFIG QUIET)
  if(NOT benchmark_FOUND)
    list(APPEND NIVLET_BENCH_MISSING libbenchmark-dev)
  endif()
  # Outside anchors: zstd and LZ4 beside the LZFSE codec, Pango (pangoft2) beside the typesetting.
  nivlet_bench_module(ZSTD libzstd libzstd-dev)
  nivlet_bench_module(LZ4 liblz4 liblz4-dev)
  nivlet_bench_module(PANGOFT2 pangoft2 libpango1.0-dev)
endif()
nivlet_optional_part(NIVLET_BENCH "the benchmarks" "${NIVLET_BENCH_MISSING}")
