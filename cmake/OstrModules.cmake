# Helpers that turn a module folder into a static library and a set of libraries into a deliverable.
# Sources are picked up by pattern so that a new file in a module folder needs no build edit.

# ostr_module_library(<target> <folder> <deps...> [GLOB_PATTERN <pattern>])
function(ostr_module_library target folder)
  cmake_parse_arguments(ARG "" "GLOB_PATTERN" "" ${ARGN})
  if(NOT ARG_GLOB_PATTERN)
    set(ARG_GLOB_PATTERN "*.cpp")
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/${ARG_GLOB_PATTERN})
  if(NOT srcs)
    # An empty module still exists as a target, so dependants need no special case.
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_UNPARSED_ARGUMENTS} Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# The file version every delivered module carries (18.2.800.0), as a fixed version record.
set(OSTR_FILE_VERSION_MS 0x00120002)
set(OSTR_FILE_VERSION_LS 0x03200000)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionRecord.c.in ${CMAKE_BINARY_DIR}/generated/VersionRecord.c @ONLY)
set(OSTR_VERSION_RECORD_SOURCE ${CMAKE_BINARY_DIR}/generated/VersionRecord.c)

function(_ostr_name_deliverable target suffix)
  target_sources(${target} PRIVATE ${OSTR_VERSION_RECORD_SOURCE})
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX "${suffix}" OUTPUT_NAME "${target}")
  ostr_no_undefined(${target})
endfunction()

# ostr_no_undefined(<target>): a shared object must resolve every symbol it uses at link time. Not in
# clang's sanitized or fuzz builds: clang links its sanitizer run-time into programs only, so a sanitized
# module's calls of it stay open until the module is loaded.
function(ostr_no_undefined target)
  if(NOT ((OSTR_SANITIZE OR OSTR_FUZZ) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# ostr_deliverable(<target> <suffix> <static libs...>): a shared object holding whole static libraries.
function(ostr_deliverable target suffix)
  add_library(${target} SHARED ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  # The archives go in whole (by file, so that their own link interfaces do not pull them in again).
  set(archives)
  foreach(lib ${ARGN})
    list(APPEND archives $<TARGET_FILE:${lib}>)
  endforeach()
  add_dependencies(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive
                        platform_win ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
  _ostr_name_deliverable(${target} ${suffix})
endfunction()

# ostr_deliverable_sources(<target> <suffix> <patterns>): a shared object built from its own sources.
function(ostr_deliverable_sources target suffix patterns)
  set(all)
  foreach(p ${patterns})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${p})
    list(APPEND all ${srcs})
  endforeach()
  if(NOT all)
    set(all ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} SHARED ${all})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE platform_win Threads::Threads ${CMAKE_DL_LIBS})
  _ostr_name_deliverable(${target} ${suffix})
endfunction()

# ostr_test(<module>): one GoogleTest executable per test folder, tests/<module>/*.cpp.
function(ostr_test module)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${module}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${module} ${srcs})
  target_link_libraries(test_${module} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${module} PRIVATE
    OSTR_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures" OSTR_BIN_DIR="${OSTR_BIN_DIR}")
  # Linked as a fixed-address program: a sanitized position-independent test program spends about a
  # third of its start-up applying some two million load-time relocations (most of them for the
  # sanitizer's records of the globals), and ctest starts hundreds of them.
  target_link_options(test_${module} PRIVATE -no-pie)
  ostr_test_precompiled_headers(test_${module})
  ostr_discover_tests(test_${module})
endfunction()

# With clang, each test program parses GoogleTest and the standard headers once, into a precompiled
# header, instead of once per source: about half of a sanitized test source's compile time (with g++
# the precompiled header made each source slower, so it is clang's only). ccache keeps such compiles only
# when told to overlook the precompiled header's time stamps and macros.
function(ostr_test_precompiled_headers target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cmath> <cstring>
                            <filesystem> <fstream> <functional> <map> <memory> <random> <set> <sstream> <string>
                            <vector>)
  target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
endfunction()

# One ctest test per GoogleTest suite (see OstrTestSuites.cmake), or one per case with
# -DOSTR_TEST_EACH_CASE=ON, e.g. to tell whether a failing case depends on the cases run before it.
option(OSTR_TEST_EACH_CASE "One test process per GoogleTest case instead of per suite" OFF)
function(ostr_discover_tests target)
  set(environment "ASAN_OPTIONS=detect_leaks=1")
  if(OSTR_TEST_EACH_CASE)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${environment}")
    return()
  endif()
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD BYPRODUCTS "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -D "TEST_ENVIRONMENT=${environment}"
            -D "CTEST_FILE=${ctest_file}" -D "DISCOVERY_TIMEOUT=60" -D "TEST_COSTS=${OSTR_TEST_COSTS}"
            -P "${OSTR_TEST_SUITES_SCRIPT}"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
set(OSTR_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/OstrTestSuites.cmake)
# The tests' measured times (tests/test_costs.txt): ctest starts the long ones first.
set(OSTR_TEST_COSTS ${CMAKE_SOURCE_DIR}/tests/test_costs.txt)
