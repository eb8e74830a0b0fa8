# Read by CTest after the discovered tests (TEST_INCLUDE_FILES), each time it
# runs: sets each test's TIMEOUT from quorvel3_timeouts, a list of
# "PROGRAM=SECONDS" for a quiet machine, times QUORVEL3_TIME_SCALE as it is
# now (quorvel3_scaled, time_scale.cmake), for each of the tests found in
# PROGRAM. A bad multiplier stops CTest here, before any test.
include(${CMAKE_CURRENT_LIST_DIR}/time_scale.cmake)

set(programs "")
set(limits "")
foreach(entry IN LISTS quorvel3_timeouts)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 seconds)
  list(APPEND programs ${program})
  list(APPEND limits ${seconds})
endforeach()
quorvel3_scaled(scaled ${limits})

list(LENGTH programs count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET programs ${i} program)
  list(GET scaled ${i} seconds)
  foreach(test IN LISTS ${program}_TESTS)
    set_tests_properties("${test}" PROPERTIES TIMEOUT ${seconds})
  endforeach()
endforeach()
