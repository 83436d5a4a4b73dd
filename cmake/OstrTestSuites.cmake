# Run after a test executable is linked (cmake -P): lists its GoogleTest cases and writes one ctest test
# per test suite, "<executable>:<suite>", which runs the suite's cases in one process
# (--gtest_filter=<suite>.*). Starting a sanitized test process costs far more than most cases do, so one
# process per suite instead of one per case saves most of the test run; every case still runs, and a
# failing one fails its suite's test, with the case named in the output ("[  FAILED  ] Suite.Case").
# Disabled cases are listed as disabled ctest tests under their own names, as before.
# Each test's COST is its time from TEST_COSTS (lines "<test> <seconds>"), so that ctest starts the long
# ones first even in a fresh build folder, before it has measured them itself.
# Inputs: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_ENVIRONMENT, CTEST_FILE, DISCOVERY_TIMEOUT, TEST_COSTS.
cmake_minimum_required(VERSION 3.24)

if(TEST_COSTS AND EXISTS "${TEST_COSTS}")
  file(STRINGS "${TEST_COSTS}" cost_lines REGEX "^[^#].* [0-9.]+$")
  foreach(cost_line IN LISTS cost_lines)
    string(REGEX MATCH "^(.*) ([0-9.]+)$" matched "${cost_line}")
    string(MAKE_C_IDENTIFIER "cost_of_${CMAKE_MATCH_1}" cost_key)
    set(${cost_key} "${CMAKE_MATCH_2}")
  endforeach()
endif()

get_filename_component(exe_name "${TEST_EXECUTABLE}" NAME)
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${TEST_WORKING_DIR}" TIMEOUT ${DISCOVERY_TIMEOUT}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# Names are plain identifiers (with '/' and digits for parameterised ones), so no quoting is needed
# beyond the bracket arguments below.
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
set(suite_runs OFF)
macro(add_suite_test)
  if(suite AND suite_runs)
    string(APPEND script
      "add_test([==[${exe_name}:${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${exe_name}:${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==])\n")
    string(MAKE_C_IDENTIFIER "cost_of_${exe_name}:${suite}" cost_key)
    if(DEFINED ${cost_key})
      string(APPEND script "set_tests_properties([==[${exe_name}:${suite}]==] PROPERTIES COST ${${cost_key}})\n")
    endif()
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main\\(\\)" OR line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^ ")
    add_suite_test()
    string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
    set(suite_runs OFF)
  else()
    string(STRIP "${line}" case)
    string(REGEX REPLACE " +#.*" "" case "${case}")
    if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
      # Not run by the suite's filter, as by default; shown as disabled in ctest's summary.
      string(APPEND script
        "add_test([==[${suite}.${case}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${case}]==]"
        " --gtest_also_run_disabled_tests)\n"
        "set_tests_properties([==[${suite}.${case}]==] PROPERTIES DISABLED TRUE)\n")
    else()
      set(suite_runs ON)
    endif()
  endif()
endforeach()
add_suite_test()
file(WRITE "${CTEST_FILE}" "${script}")
