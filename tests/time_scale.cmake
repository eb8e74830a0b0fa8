# quorvel3_scaled(OUT SECONDS...): each of SECONDS, a limit for a quiet
# machine, times QUORVEL3_TIME_SCALE as it is now, rounded up to a whole
# second, in the list OUT. Read by the scripts' own reader
# (scripts/lib/time-scale.sh), with nothing built first: the build's
# configure takes the limit of listing the tests from it, and CTest each
# test's limit as it runs (timeouts.cmake). A multiplier the rule rejects
# stops either with the reader's message.

set(quorvel3_time_scale_reader "${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/time-scale.sh")

function(quorvel3_scaled out)
  execute_process(COMMAND bash "${quorvel3_time_scale_reader}" ${ARGN}
    OUTPUT_VARIABLE scaled ERROR_VARIABLE error RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${error}")
  endif()
  string(REPLACE "\n" ";" scaled "${scaled}")
  set(${out} "${scaled}" PARENT_SCOPE)
endfunction()
