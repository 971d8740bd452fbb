# Helpers shared by every directory's CMakeLists.txt.

# korvel_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A static library whose include root is src/, so headers are included as
# "foundation/maths.hpp".
function(korvel_library name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${K_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${K_PUBLIC_DEPS} PRIVATE ${K_DEPS})
endfunction()

# The CTest label of a directory is its top directory under src/.
function(korvel_label_of dir out)
  string(REGEX REPLACE "/.*" "" top "${dir}")
  set(${out} ${top} PARENT_SCOPE)
endfunction()

# How long a test program may take to list its tests. The listing runs as CTest starts, and
# one listing that times out ends the whole run: a sanitized program of a hundred megabytes
# can take longer than the default 5 s to start on a busy machine.
set(KORVEL_DISCOVERY_TIMEOUT 120)

# korvel_gtests(<target> LABEL <label> [FILTER <gtest filter>] [ENVIRONMENT ...])
# Registers a GoogleTest program's tests with CTest under the label: each test as an entry
# of its own, or, with KORVEL_TEST_SHARDS set, the program as that many entries that each run
# a share of its tests. A sanitized program takes about a fifth of a second to start and to
# check for leaks at its exit, so a thousand entries spend minutes on that alone; shards keep
# a program's long tests running side by side at a few starts each.
function(korvel_gtests target)
  cmake_parse_arguments(K "" "LABEL;FILTER" "ENVIRONMENT" ${ARGN})
  if(KORVEL_TEST_SHARDS GREATER 0)
    set(args "")
    if(K_FILTER)
      set(args "--gtest_filter=${K_FILTER}")
    endif()
    math(EXPR last "${KORVEL_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(entry ${target}.shard${shard})
      set(environment ${K_ENVIRONMENT} GTEST_TOTAL_SHARDS=${KORVEL_TEST_SHARDS} GTEST_SHARD_INDEX=${shard})
      add_test(NAME ${entry} COMMAND ${target} ${args})
      set_tests_properties(${entry} PROPERTIES LABELS "${K_LABEL}" ENVIRONMENT "${environment}")
    endforeach()
    return()
  endif()
  set(filter "")
  if(K_FILTER)
    set(filter TEST_FILTER "${K_FILTER}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${KORVEL_DISCOVERY_TIMEOUT} ${filter}
    TEST_LIST korvel_tests_of_${target} PROPERTIES LABELS "${K_LABEL}")
  if(K_ENVIRONMENT)
    # The discovery writes its PROPERTIES out as name/value pairs, so a list value would
    # keep only its first variable and turn the rest into property names. Set the whole
    # list from a file of our own instead, read by CTest after the discovered tests.
    set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
    file(GENERATE OUTPUT ${env_file} CONTENT
      "if(korvel_tests_of_${target})\n  set_tests_properties(\${korvel_tests_of_${target}} PROPERTIES ENVIRONMENT [==[${K_ENVIRONMENT}]==])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
  endif()
endfunction()

# korvel_test(<name> LABEL <label> SOURCES ... [DEPS ...] [ENVIRONMENT ...])
# One GoogleTest program, its tests registered with CTest under the label (korvel_gtests).
function(korvel_test name)
  cmake_parse_arguments(K "" "LABEL" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  if(NOT KORVEL_TESTS)
    return()
  endif()
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE ${K_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE KORVEL_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  korvel_gtests(${name} LABEL "${K_LABEL}" ENVIRONMENT ${K_ENVIRONMENT})
endfunction()

# The environment of a test that loads the system's GL driver under the sanitizers: the
# driver keeps allocations for the life of the process, named to the leak checker so that
# ours still show. The checker keeps its fast unwinder: the slow one deadlocks with the
# driver's threads.
set(KORVEL_GL_LEAK_CHECK_ENV "ASAN_OPTIONS=detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/platform/gl_lsan.supp:print_suppressions=0")

# korvel_e2e_test(<name> COMMAND ... [LABELS ...])
# A test that needs a real X display: it runs under an Xvfb of its own (cmake/with-xvfb.sh).
function(korvel_e2e_test name)
  cmake_parse_arguments(K "" "" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT KORVEL_E2E OR NOT KORVEL_TESTS)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/with-xvfb.sh ${K_COMMAND})
  # The sanitizers' unoptimised build plays the same frames several times slower: on a busy
  # machine its longest end-to-end tests came within a minute or two of five minutes.
  if(KORVEL_SANITIZE)
    set(timeout 900)
  else()
    set(timeout 300)
  endif()
  # The longest tests start first (CTest runs a higher cost earlier): a clean clone has no
  # record of earlier runs' times, and one started last would run on alone at the end.
  set_tests_properties(${name} PROPERTIES LABELS "e2e;${K_LABELS}" TIMEOUT ${timeout} COST 1000)
  if(K_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${K_ENVIRONMENT}")
  endif()
endfunction()

# korvel_bench(<name> SOURCES ... [DEPS ...])
# A Google Benchmark program; CTest runs it once (label bench) so it never rots,
# and asserts nothing about its timing. A benchmark that stops with an error (it could not
# set up what it measures) fails: the library itself still exits with success.
function(korvel_bench name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE ${K_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0)
  set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 600 COST 100 FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
endfunction()

# korvel_fuzz(<name> SOURCES ... [DEPS ...] [CORPUS dir])
# A libFuzzer target, built only in the fuzz configuration (Clang); its sources may sit in
# tests/<dir>/ beside the unit tests. Seeds go in tests/fixtures/fuzz/<name>/.
function(korvel_fuzz name)
  cmake_parse_arguments(K "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT KORVEL_FUZZ)
    return()
  endif()
  add_executable(${name} ${K_SOURCES})
  # The target carries the sanitizers itself, whatever the global flags say; an undefined
  # behaviour report aborts the run, so the fuzzer counts it as a finding.
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                                         -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_libraries(${name} PRIVATE ${K_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_property(GLOBAL APPEND PROPERTY KORVEL_FUZZERS "${name}|${K_CORPUS}")
endfunction()

# korvel_check_layers(<table>): every library defined under src/ links only libraries of its
# own layer or of layers the table lets it use, so a wrong include also fails to link. Runs
# once, after every directory has been added.
function(korvel_check_layers table)
  file(STRINGS ${table} lines)
  set(layers)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    if(NOT line MATCHES "^[ \t]*([^: \t]+)[ \t]*:(.*)$")
      continue()
    endif()
    set(dir ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" below)
    string(REGEX REPLACE "[ \t]+" ";" below "${below}")
    set(all ${below})
    foreach(b IN LISTS below)
      list(APPEND all ${uses_${b}})
    endforeach()
    list(REMOVE_DUPLICATES all)
    set(uses_${dir} ${all})
    list(APPEND layers ${dir})
  endforeach()

  # The top directory adds each src/<dir> itself: start from those of its subdirectories.
  set(pending)
  set(targets)
  get_property(top DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS top)
    if(d MATCHES "^${CMAKE_SOURCE_DIR}/src/")
      list(APPEND pending ${d})
    endif()
  endforeach()
  while(pending)
    list(POP_FRONT pending d)
    get_property(here DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${here})
    list(APPEND pending ${subs})
  endwhile()

  foreach(target IN LISTS targets)
    _korvel_layer_of(${target} layer)
    if(NOT layer)
      get_target_property(where ${target} SOURCE_DIR)
      message(FATAL_ERROR "${target} (${where}): its directory has no line in ${table}")
    endif()
    get_target_property(type ${target} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS links interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(NOT TARGET "${item}")
        continue()
      endif()
      _korvel_layer_of(${item} other)
      if(other AND NOT other STREQUAL layer AND NOT other IN_LIST uses_${layer})
        message(FATAL_ERROR "${target} (src/${layer}) links ${item} (src/${other}), which ${layer} may not use; see ${table}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The layer (a directory of the table) of a target defined under src/, or "" for any other.
macro(_korvel_layer_of target out)
  get_target_property(_imported ${target} IMPORTED)
  set(${out} "")
  if(NOT _imported)
    get_target_property(_where ${target} SOURCE_DIR)
    if(_where MATCHES "^${CMAKE_SOURCE_DIR}/src/(.*)$")
      set(_dir ${CMAKE_MATCH_1})
      while(_dir)
        if(_dir IN_LIST layers)
          set(${out} ${_dir})
          break()
        endif()
        if(_dir MATCHES "/")
          string(REGEX REPLACE "/[^/]*$" "" _dir "${_dir}")
        else()
          set(_dir "")
        endif()
      endwhile()
    endif()
  endif()
endmacro()

# korvel_precompile_headers(): every C++ program and library of the tree reuses one of two
# precompiled headers of the standard library (with GoogleTest's for the programs that link
# it), built once per configuration. Parsing those headers is about a third of compiling a
# file here, and each file would otherwise parse them anew. Runs once, after every directory
# has been added. Off under a compiler launcher: a compiler cache misses on every file that
# uses a precompiled header unless it is told to be lax about it, so there the cache keeps
# doing the saving; off for cross builds, whose toolchain is not this machine's; and off for
# the fuzz build, whose targets add instrumentation flags that a shared header must not differ in.
if(CMAKE_CXX_COMPILER_LAUNCHER OR CMAKE_CROSSCOMPILING OR KORVEL_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(korvel_pch_default OFF)
else()
  set(korvel_pch_default ON)
endif()
option(KORVEL_PCH "Precompile the standard library's and GoogleTest's headers once for every target" ${korvel_pch_default})
set(KORVEL_PCH_HEADERS
  <algorithm> <array> <atomic> <bit> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <exception> <filesystem> <fstream> <functional> <limits> <map> <memory>
  <mutex> <new> <numbers> <optional> <set> <span> <sstream> <stdexcept> <string> <string_view>
  <thread> <unordered_map> <utility> <variant> <vector>)

function(korvel_precompile_headers)
  if(NOT KORVEL_PCH)
    return()
  endif()
  set(stub ${CMAKE_BINARY_DIR}/korvel_pch_stub.cpp)
  file(WRITE ${stub} "// The precompiled headers' own translation unit.\n")
  add_library(korvel_pch STATIC EXCLUDE_FROM_ALL ${stub})
  target_precompile_headers(korvel_pch PRIVATE ${KORVEL_PCH_HEADERS})
  set(with_gtest FALSE)
  if(TARGET GTest::gtest AND TARGET GTest::gmock)
    set(with_gtest TRUE)
    add_library(korvel_pch_gtest STATIC EXCLUDE_FROM_ALL ${stub})
    target_link_libraries(korvel_pch_gtest PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(korvel_pch_gtest PRIVATE ${KORVEL_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  endif()

  # A header precompiled under other code-generation flags is refused by Clang and parsed
  # anew by GCC: targets that optimise on their own, or whose directory drops the global
  # flags (the build-time tools), parse their headers themselves.
  get_property(top_options DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  set(pending ${CMAKE_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending d)
    get_property(here DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subs DIRECTORY ${d} PROPERTY SUBDIRECTORIES)
    get_property(dir_options DIRECTORY ${d} PROPERTY COMPILE_OPTIONS)
    list(APPEND pending ${subs})
    foreach(target IN LISTS here)
      if(target MATCHES "^korvel_pch" OR NOT dir_options STREQUAL top_options)
        continue()
      endif()
      get_target_property(options ${target} COMPILE_OPTIONS)
      if(options MATCHES "-O")
        continue()
      endif()
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(own ${target} PRECOMPILE_HEADERS)
      get_target_property(sources ${target} SOURCES)
      if(own OR NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
        continue()
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      if(with_gtest AND links MATCHES "GTest::")
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM korvel_pch_gtest)
      else()
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM korvel_pch)
      endif()
    endforeach()
  endwhile()
endfunction()
