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

# korvel_test(<name> LABEL <label> SOURCES ... [DEPS ...] [ENVIRONMENT ...])
# One GoogleTest program, each of its tests registered with CTest under the label.
function(korvel_test name)
  cmake_parse_arguments(K "" "LABEL" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  if(NOT KORVEL_TESTS)
    return()
  endif()
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE ${K_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE KORVEL_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  set(props LABELS "${K_LABEL}")
  if(K_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${K_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()

# korvel_e2e_test(<name> COMMAND ... [LABELS ...])
# A test that needs a real X display: it runs under its own Xvfb.
function(korvel_e2e_test name)
  cmake_parse_arguments(K "" "" "COMMAND;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT KORVEL_E2E OR NOT KORVEL_TESTS)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND xvfb-run -a -s "-screen 0 1000x700x24" ${K_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "e2e;${K_LABELS}" TIMEOUT 300)
  if(K_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${K_ENVIRONMENT}")
  endif()
endfunction()

# korvel_bench(<name> SOURCES ... [DEPS ...])
# A Google Benchmark program; CTest runs it once (label bench) so it never rots,
# and asserts nothing about its timing.
function(korvel_bench name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE ${K_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench)
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0)
  set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 600)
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
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${K_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_property(GLOBAL APPEND PROPERTY KORVEL_FUZZERS "${name}|${K_CORPUS}")
endfunction()
