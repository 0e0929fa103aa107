# Run by ctest (see tavro_add_suite_tests in TavroTargets.cmake): lists a GoogleTest program's tests and
# writes one ctest test per test suite, running the suite's tests in one process, to CTEST_FILE.
# A process start of a sanitized test program costs a few tenths of a CPU second; most suites' tests
# cost less than that, so one process per test would spend most of the run starting programs.

function(tavro_write_suite_tests)
  cmake_parse_arguments(ARG "" "EXECUTABLE;EXECUTOR;WORKING_DIR;CTEST_FILE;PREFIX" "PROPERTIES" ${ARGN})
  execute_process(COMMAND ${ARG_EXECUTOR} "${ARG_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${ARG_WORKING_DIR}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE _listing
                  ERROR_VARIABLE _errors
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${_result}):\n${_listing}\n${_errors}")
  endif()

  # A pretty-printed parameter can hold ";", which would split a line.
  string(REPLACE ";" "," _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_suites)
  set(_suite)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(_suite "${CMAKE_MATCH_1}")
      list(APPEND _suites "${_suite}")
      set(_count_${_suite} 0)
      set(_enabled_${_suite} 0)
    elseif(_suite AND _line MATCHES "^  ([^ #]+)")
      math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT _suite MATCHES "(^|/)DISABLED_")
        math(EXPR _enabled_${_suite} "${_enabled_${_suite}} + 1")
      endif()
    endif()
  endforeach()

  # Waits in tests grow with the machine's time scale (scripts/test); a suite gets the per-test limit
  # once and a share of it for every further test.
  set(_scale 1)
  if(DEFINED ENV{TAVRO_TEST_TIME_SCALE} AND "$ENV{TAVRO_TEST_TIME_SCALE}" MATCHES "^[0-9]+$"
     AND "$ENV{TAVRO_TEST_TIME_SCALE}" GREATER 1)
    set(_scale "$ENV{TAVRO_TEST_TIME_SCALE}")
  endif()

  set(_command)
  foreach(_word IN LISTS ARG_EXECUTOR ARG_EXECUTABLE)
    string(APPEND _command " [==[${_word}]==]")
  endforeach()
  set(_properties "")
  foreach(_word IN LISTS ARG_PROPERTIES)
    string(APPEND _properties " [==[${_word}]==]")
  endforeach()
  set(_script "")
  foreach(_suite IN LISTS _suites)
    set(_name "${ARG_PREFIX}${_suite}.*")
    string(APPEND _script "add_test([==[${_name}]==]${_command} [==[--gtest_filter=${_suite}.*]==])\n")
    math(EXPR _timeout "${_scale} * (600 + 30 * (${_count_${_suite}} - 1))")
    string(APPEND _script "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIR}]==]"
                          " TIMEOUT ${_timeout}${_properties})\n")
    if(_enabled_${_suite} EQUAL 0)
      string(APPEND _script "set_tests_properties([==[${_name}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  file(WRITE "${ARG_CTEST_FILE}" "${_script}")
endfunction()
