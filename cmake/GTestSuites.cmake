# Run after a test executable is linked (cmake -P): lists its GoogleTest cases and writes the
# ctest file that registers one test per suite, "<LABEL>.<suite>", running the suite's cases in
# one process (--gtest_filter=<suite>.*). A process start costs more than most cases on a
# sanitizer build, so a suite shares one; a failing case is named in the test's output.
# The instances of a typed suite ("Prefix/Suite/0", "Prefix/Suite/1", ...) make one test,
# "<LABEL>.Prefix/Suite"; a value-parameterised suite is listed once already ("Prefix/Suite").
#
# Variables: TEST_EXECUTABLE, CTEST_FILE, WORKING_DIR, LABEL, ENVIRONMENT (one NAME=VALUE),
# DISCOVERY_TIMEOUT (seconds).
cmake_minimum_required(VERSION 3.22)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# Suite lines start in the first column and end with a dot, a comment may follow
# ("Suite/0.  # TypeParam = ..."); case lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(groups "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(filter "${suite}.*")
    if(line MATCHES "# TypeParam" AND suite MATCHES "^(.+)/[0-9]+$")
      set(suite "${CMAKE_MATCH_1}")
      set(filter "${suite}/*")
    endif()
    if(NOT suite IN_LIST groups)
      list(APPEND groups "${suite}")
      set(filter_${suite} "${filter}")
    endif()
  elseif(NOT line MATCHES "^  " AND NOT line STREQUAL "")
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests: unexpected line '${line}'")
  endif()
endforeach()
if(NOT groups)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test")
endif()

set(script "")
foreach(suite IN LISTS groups)
  set(name "${LABEL}.${suite}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter_${suite}}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] "
    "LABELS [==[${LABEL}]==] ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
endforeach()
# Written only when it changes, so ctest's file is not touched by a relink that lists the same.
set(old "")
if(EXISTS "${CTEST_FILE}")
  file(READ "${CTEST_FILE}" old)
endif()
if(NOT old STREQUAL script)
  file(WRITE "${CTEST_FILE}" "${script}")
endif()
