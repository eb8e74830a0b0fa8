# Read by CTest after the discovered tests (TEST_INCLUDE_FILES), each time it
# runs: sets each test's TIMEOUT from quorvel3_timeouts, a list of
# "PROGRAM=SECONDS" for a quiet machine, times QUORVEL3_TIME_SCALE as it is
# now (tests/time_scale.h reads the same variable in the tests themselves).

set(scale "$ENV{QUORVEL3_TIME_SCALE}")
if(scale STREQUAL "")
  set(scale 1)
endif()
# CMake counts in whole numbers: the scale in thousandths.
if(NOT scale MATCHES "^([0-9]*)(\\.([0-9]*))?$" OR scale STREQUAL ".")
  message(FATAL_ERROR "QUORVEL3_TIME_SCALE must be a positive number, not \"${scale}\"")
endif()
set(whole "${CMAKE_MATCH_1}")
set(fraction "${CMAKE_MATCH_3}000")
string(SUBSTRING "${fraction}" 0 3 fraction)
string(REGEX REPLACE "^0+(.)" "\\1" fraction "${fraction}")
if(whole STREQUAL "")
  set(whole 0)
endif()
math(EXPR thousandths "${whole} * 1000 + ${fraction}")
if(thousandths LESS_EQUAL 0)
  message(FATAL_ERROR "QUORVEL3_TIME_SCALE must be a positive number, not \"${scale}\"")
endif()

foreach(entry IN LISTS quorvel3_timeouts)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 program)
  list(GET entry 1 seconds)
  math(EXPR seconds "(${seconds} * ${thousandths} + 999) / 1000")
  foreach(test IN LISTS ${program}_TESTS)
    set_tests_properties("${test}" PROPERTIES TIMEOUT ${seconds})
  endforeach()
endforeach()
