# qv_subsystem_library(<target> <folder> [EXCLUDE <path-prefix>...])
# A static library made of every .cpp below <folder>, found again whenever a file
# is added, so adding a source file needs no change here.
function(qv_subsystem_library target folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  foreach(prefix ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${prefix}")
  endforeach()
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  qv_fuzz_instrument(${target})
  qv_library_precompiled_headers(${target})
  qv_unity_build(${target})
endfunction()

# qv_library_precompiled_headers(<target>)
# With clang, the standard headers most sources of a library include are parsed
# once per library (a precompiled header) rather than once per source. Parsing
# them (<memory> and <filesystem> bring <ostream> and the locale machinery) is
# about a third of compiling a typical source of the upper layers.
set(QV_LIB_PCH_HEADERS <algorithm> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <functional> <map>
    <memory> <ostream> <set> <string> <string_view> <vector>)
function(qv_library_precompiled_headers target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${QV_LIB_PCH_HEADERS})
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# qv_fuzz_instrument(<target>)
# In a build with fuzzing (QV_FUZZ), compiles <target> with libFuzzer's coverage
# feedback, so that the fuzz targets linked against it are guided through its code.
function(qv_fuzz_instrument target)
  if(QV_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# qv_add_test_suites(<target> <label>)
# One ctest entry per test suite of the GoogleTest executable <target>, named
# <label>.<suite> and labelled <label>, so `ctest -L foundation` runs one subsystem
# and `ctest -R '^[a-z]+\.Display'` the suites named Display... . A suite runs in one process
# (--gtest_filter=Suite.*): a process per test case spent most of a test run
# starting sanitized processes. The suites are listed when ctest first reads its
# tests after the executable was built (as gtest_discover_tests' PRE_TEST mode does).
# A suite that hangs is stopped after ten minutes: the slowest suite takes under
# two on a loaded two-core machine, and a hang should not hold CI for longer.
set(QV_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QvTestSuites.cmake)
function(qv_add_test_suites target label)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${out}]==] OR
     [==[$<TARGET_FILE:${target}>]==] IS_NEWER_THAN [==[${out}]==] OR
     [==[${QV_TEST_SUITES_SCRIPT}]==] IS_NEWER_THAN [==[${out}]==])
    set(QV_EXE [==[$<TARGET_FILE:${target}>]==])
    set(QV_OUT [==[${out}]==])
    set(QV_LABEL [==[${label}]==])
    set(QV_TIMEOUT 600)
    set(QV_DISCOVERY_TIMEOUT 60)
    set(QV_OWN_DISPLAY [==[${CMAKE_SOURCE_DIR}/tools/own_display]==])
    set(QV_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    include([==[${QV_TEST_SUITES_SCRIPT}]==])
  endif()
  include([==[${out}]==])
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# qv_test_executable(<subsystem-label> <folder>)
# One GoogleTest executable per subsystem, its suites labelled with the subsystem.
function(qv_test_executable label folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${label})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE qvtestsupport qvall GTest::gtest GTest::gmock)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  qv_test_precompiled_headers(${target})
  qv_unity_build(${target})
  qv_add_test_suites(${target} ${label})
endfunction()

# qv_unity_build(<target>)
# With QV_UNITY_BUILD, the sources of <target> are compiled a batch at a time
# (QV_UNITY_BATCH_SIZE sources included into one generated source): the headers
# every source includes (the standard library, the subsystems' headers, for the
# tests the test framework) are then parsed once per batch rather than once per
# source, which is most of compiling a source. The subsystem libraries and the
# test programs are built so. A name that two sources of one batch both define
# in their unnamed namespace (or as a static) is a compile error, so such
# helpers carry names of their own; a source whose headers define macros that
# break its batch-mates (Xlib's, SDL's) is marked SKIP_UNITY_BUILD_INCLUSION and
# compiled alone. A source changed alone recompiles its whole batch, so a
# checkout that edits one subsystem may prefer it off; a fresh build (CI) wants
# it on.
option(QV_UNITY_BUILD "Compile the subsystem libraries' and test programs' sources in batches" ON)
set(QV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch in a unity build")
function(qv_unity_build target)
  if(QV_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH_SIZE})
  endif()
endfunction()

# qv_test_precompiled_headers(<target>)
# With clang, the headers nearly every test source includes are parsed once per
# test executable (a precompiled header) rather than once per source: that takes
# a third to a half off compiling a test source. The header carries no time
# stamp, so the compiler cache can store the sources that use it (tools/common.sh
# sets the cache's matching sloppiness).
set(QV_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <sstream> <string> <vector>)
function(qv_test_precompiled_headers target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${QV_TEST_PCH_HEADERS})
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# qv_compile_resources(<target> <symbol> <rc files...>)
# Compiles resource scripts with tools/qvrc into a generated source that defines
# the QvResourceTable <symbol>, and adds it to <target>.
function(qv_compile_resources target symbol)
  set(out ${CMAKE_BINARY_DIR}/generated/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND qvrc --symbol ${symbol} --output ${out} --depfile ${out}.d ${ARGN}
    DEPENDS qvrc ${ARGN}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
