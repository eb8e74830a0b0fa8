# Read by CTest after the discovered tests (TEST_INCLUDE_FILES), each time it
# runs: sets each test's TIMEOUT from quorvel3_timeouts, a list of
# "PROGRAM=SECONDS" for a quiet machine, times QUORVEL3_TIME_SCALE as it is
# now. quorvel3_time_scale (quorvel3_time_scale_command) does the sums, with
# the tests' own reading of the multiplier: a bad one stops CTest here.

set(programs "")
set(limits "")
foreach(entry IN LISTS quorvel3_timeouts)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 seconds)
  list(APPEND programs ${program})
  list(APPEND limits ${seconds})
endforeach()

execute_process(COMMAND ${quorvel3_time_scale} ${limits}
  OUTPUT_VARIABLE scaled ERROR_VARIABLE error RESULT_VARIABLE status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${error}")
endif()
string(REPLACE "\n" ";" scaled "${scaled}")

list(LENGTH programs count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET programs ${i} program)
  list(GET scaled ${i} seconds)
  foreach(test IN LISTS ${program}_TESTS)
    set_tests_properties("${test}" PROPERTIES TIMEOUT ${seconds})
  endforeach()
endforeach()
