# Run after a test executable is linked (cmake -P): lists its GoogleTest cases and writes one ctest test
# per test suite, "<executable>:<suite>", which runs the suite's cases in one process
# (--gtest_filter=<suite>.*). Starting a sanitized test process costs far more than most cases do, so one
# process per suite instead of one per case saves most of the test run; every case still runs, and a
# failing one fails its suite's test, with the case named in the output ("[  FAILED  ] Suite.Case").
# Disabled cases are listed as disabled ctest tests under their own names, as before.
# A suite whose measured time is above SHARD_SECONDS is split into shards, "<executable>:<suite>#<i>",
# each running every k-th case through GoogleTest's own sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX),
# so that no entry holds a busy or slow machine for long and a long suite spreads over the cores.
# Each test's COST is its time from TEST_COSTS (lines "<test> <seconds>"; a suite's shards add up to the
# suite, and where it is split into as many shards again each shard keeps its own time), so that ctest starts the long ones first even in a fresh build folder, before it has measured
# them itself; its TIMEOUT is TIMEOUT_FACTOR times that cost, never below MIN_TIMEOUT seconds, so a hang
# is still caught while a machine several times slower than the one that measured passes.
# Inputs: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_ENVIRONMENT, CTEST_FILE, DISCOVERY_TIMEOUT, TEST_COSTS.
cmake_minimum_required(VERSION 3.24)

if(TEST_COSTS AND EXISTS "${TEST_COSTS}")
  file(STRINGS "${TEST_COSTS}" cost_lines REGEX "^[^#].* [0-9.]+$")
  foreach(cost_line IN LISTS cost_lines)
    string(REGEX MATCH "^(.*) ([0-9.]+)$" matched "${cost_line}")
    set(cost_name "${CMAKE_MATCH_1}")
    set(cost_value "${CMAKE_MATCH_2}")
    # A shard's time counts towards its suite: the suite is split again from the total. Each shard's
    # own time is kept too: where the suite is split into as many shards again, a shard that holds a
    # long case gets that shard's cost and timeout, not the suite's average.
    set(shard_name "")
    if(cost_name MATCHES "#[0-9]+$")
      set(shard_name "${cost_name}")
    endif()
    string(REGEX REPLACE "#[0-9]+$" "" cost_name "${cost_name}")
    string(MAKE_C_IDENTIFIER "cost_of_${cost_name}" cost_key)
    if(DEFINED ${cost_key})
      math(EXPR cost_ms "${${cost_key}_ms} + 0")
    else()
      set(cost_ms 0)
    endif()
    # Milliseconds, as cmake's math() is integer only.
    string(REGEX MATCH "^([0-9]*)(\\.([0-9]*))?$" parts "${cost_value}")
    set(whole "${CMAKE_MATCH_1}")
    string(SUBSTRING "${CMAKE_MATCH_3}000" 0 3 frac)
    if(whole STREQUAL "")
      set(whole 0)
    endif()
    string(REGEX REPLACE "^0+([0-9])" "\\1" frac "${frac}")
    math(EXPR line_ms "${whole} * 1000 + ${frac}")
    math(EXPR cost_ms "${cost_ms} + ${line_ms}")
    set(${cost_key} ON)
    set(${cost_key}_ms ${cost_ms})
    if(shard_name)
      string(MAKE_C_IDENTIFIER "cost_of_${shard_name}" shard_key)
      set(${shard_key}_ms ${line_ms})
      if(NOT DEFINED ${cost_key}_measured_shards)
        set(${cost_key}_measured_shards 0)
      endif()
      math(EXPR ${cost_key}_measured_shards "${${cost_key}_measured_shards} + 1")
    endif()
  endforeach()
endif()

# Shard a suite above this many seconds; timeouts are this many times a test's cost, at least the minimum.
set(SHARD_SECONDS 10)
set(TIMEOUT_FACTOR 20)
set(MIN_TIMEOUT 300)
# A suite not yet measured keeps the timeout ctest was given (scripts/test.sh passes one).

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
    set(name "${exe_name}:${suite}")
    string(MAKE_C_IDENTIFIER "cost_of_${name}" cost_key)
    set(shards 1)
    if(DEFINED ${cost_key})
      set(total_ms ${${cost_key}_ms})
      math(EXPR shards "(${total_ms} + ${SHARD_SECONDS} * 1000 - 1) / (${SHARD_SECONDS} * 1000)")
      if(shards GREATER suite_cases)
        set(shards ${suite_cases})
      endif()
      if(shards LESS 1)
        set(shards 1)
      endif()
      math(EXPR average_ms "${total_ms} / ${shards}")
      set(own_shards OFF)
      if(shards GREATER 1 AND DEFINED ${cost_key}_measured_shards)
        if(${cost_key}_measured_shards EQUAL shards)
          set(own_shards ON)
        endif()
      endif()
    endif()
    set(index 0)
    while(index LESS shards)
      if(DEFINED ${cost_key})
        set(shard_ms ${average_ms})
        string(MAKE_C_IDENTIFIER "cost_of_${name}#${index}" shard_key)
        if(own_shards AND DEFINED ${shard_key}_ms)
          set(shard_ms ${${shard_key}_ms})
        endif()
        math(EXPR timeout "(${shard_ms} * ${TIMEOUT_FACTOR} + 999) / 1000")
        if(timeout LESS MIN_TIMEOUT)
          set(timeout ${MIN_TIMEOUT})
        endif()
        math(EXPR cost_whole "${shard_ms} / 1000")
        math(EXPR cost_frac "${shard_ms} % 1000")
        string(LENGTH "${cost_frac}" frac_len)
        if(frac_len EQUAL 1)
          set(cost_frac "00${cost_frac}")
        elseif(frac_len EQUAL 2)
          set(cost_frac "0${cost_frac}")
        endif()
      endif()
      set(test_name "${name}")
      set(environment "${TEST_ENVIRONMENT}")
      if(shards GREATER 1)
        set(test_name "${name}#${index}")
        string(APPEND environment ";GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
      endif()
      string(APPEND script
        "add_test([==[${test_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${test_name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
        " ENVIRONMENT [==[${environment}]==])\n")
      if(DEFINED ${cost_key})
        string(APPEND script "set_tests_properties([==[${test_name}]==] PROPERTIES"
               " COST ${cost_whole}.${cost_frac} TIMEOUT ${timeout})\n")
      endif()
      math(EXPR index "${index} + 1")
    endwhile()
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
    set(suite_cases 0)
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
      math(EXPR suite_cases "${suite_cases} + 1")
    endif()
  endif()
endforeach()
add_suite_test()
file(WRITE "${CTEST_FILE}" "${script}")
