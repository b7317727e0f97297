# Shared build settings: warnings (errors in the presets), sanitizers, and helpers for
# components, tools, tests, fuzzers and benchmarks.

set(NB_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wno-unused-parameter)
if(NB_WARNINGS_AS_ERRORS)
  list(APPEND NB_WARNINGS -Werror)
endif()

if(NB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(NB_FUZZ)
  # Every library gets coverage instrumentation; the fuzz targets add the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

include(GNUInstallDirs)
# The installed programs find the shared libraries through their run path: the library folder
# relative to their own, and a library the ones beside it.
file(RELATIVE_PATH NB_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})

# nb_component(NAME [SHARED|OBJECT] [HIDDEN] SOURCES... [DEPS deps...] [PRIVATE_DEPS deps...]):
# one folder's library, static unless SHARED or OBJECT. A shared one goes to the build's lib
# folder. HIDDEN exports only what is marked for export (the libraries other programs load).
function(nb_component name)
  cmake_parse_arguments(ARG "SHARED;OBJECT;HIDDEN" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  elseif(ARG_OBJECT)
    set(kind OBJECT)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NB_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(ARG_HIDDEN)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(ARG_SHARED)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
                                             INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

# nb_tool(NAME SOURCES... [DEPS deps...]): a program of the build's bin folder (the program,
# desktopd, the tools); the top-level CMakeLists.txt installs them.
function(nb_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NB_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                                           INSTALL_RPATH "$ORIGIN/${NB_BIN_TO_LIB}")
endfunction()

# nb_test_program(NAME SOURCES... [DEPS deps...]): a helper program the tests start (a peer, a
# holder of files); never installed.
function(nb_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NB_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# nb_add_subfolders([FIRST folders...]): adds every subfolder of the current folder that has a
# CMakeLists.txt (tests/platform/files, fuzz/profile, tools/nbworld, ...), the FIRST ones before
# the others; a folder without one belongs to its parent's targets.
function(nb_add_subfolders)
  cmake_parse_arguments(ARG "" "" "FIRST" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  if(ARG_FIRST)
    list(REMOVE_ITEM children ${ARG_FIRST})
    list(PREPEND children ${ARG_FIRST})
  endif()
  foreach(child ${children})
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${child})
    if(IS_DIRECTORY ${path} AND EXISTS ${path}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The precompiled GoogleTest headers every test program reuses, made once (with the test
# programs' own options, which a reused header needs).
function(nb_test_headers_target)
  if(TARGET nb_test_headers)
    return()
  endif()
  find_package(GTest REQUIRED)
  file(WRITE ${CMAKE_BINARY_DIR}/nb_test_headers.cpp "// The precompiled test headers' unit.\n")
  add_library(nb_test_headers OBJECT ${CMAKE_BINARY_DIR}/nb_test_headers.cpp)
  target_compile_options(nb_test_headers PRIVATE ${NB_WARNINGS})
  target_link_libraries(nb_test_headers PRIVATE GTest::gtest GTest::gmock)
  target_compile_definitions(nb_test_headers PRIVATE NB_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                                     NB_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Compiled as the test programs are: position-independent for an executable.
  set_target_properties(nb_test_headers PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(nb_test_headers PRIVATE -fPIE)
  target_precompile_headers(nb_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# nb_test(NAME SOURCES... [DEPS deps...]): a GoogleTest program registered with ctest.
# Tests find the built tools through NB_BIN_DIR (the build tree's bin folder).
function(nb_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NB_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # GoogleTest's headers cost seconds per file: parsed once for all test programs they keep
  # the builds quick on a machine with few cores.
  nb_test_headers_target()
  target_precompile_headers(${name} REUSE_FROM nb_test_headers)
  target_compile_definitions(${name} PRIVATE NB_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                             NB_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "NB_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# nb_fuzzer(NAME SOURCES... [DEPS deps...]): a libFuzzer target.
function(nb_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NB_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  set_property(GLOBAL APPEND PROPERTY NB_FUZZERS ${name})
endfunction()

# nb_bench(NAME SOURCES... [DEPS deps...]): a Google Benchmark program.
function(nb_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${NB_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()
