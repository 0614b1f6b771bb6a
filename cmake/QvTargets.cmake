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
endfunction()

# qv_test_executable(<subsystem-label> <folder>)
# One GoogleTest executable per subsystem; each test case becomes a ctest entry
# labelled with the subsystem, so `ctest -L foundation` runs one subsystem.
function(qv_test_executable label folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${label})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE qvtestsupport qvall GTest::gtest GTest::gmock)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300)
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
