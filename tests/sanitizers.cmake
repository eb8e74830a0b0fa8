# The sanitizer build runs every test above with this environment:
# - the tests/preload/ shims are preloaded ahead of the sanitizers' runtime, which
#   they do not touch, so the runtime's check of the load order is off;
# - LeakSanitizer skips only what lsan.supp names, and sees the GL driver's
#   memory as the driver's because no library is unloaded
#   (tests/preload/no_dlclose.cpp says why);
# - UndefinedBehaviorSanitizer shows where a fault came from.
set(sanitizer_environment
  "ASAN_OPTIONS=verify_asan_link_order=0"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1"
  "LD_PRELOAD=$<TARGET_FILE:quorvel3_no_dlclose>")

# gtest_discover_tests finds the tests at build time and cannot pass a
# list-valued property on to them (CMake 3.25), so a script CTest reads after
# the discovered tests sets it, from the lists of their names.
set(script ${CMAKE_CURRENT_BINARY_DIR}/sanitizer_environment.cmake)
file(GENERATE OUTPUT ${script} CONTENT "\
foreach(test IN LISTS unit_tests_TESTS e2e_tests_TESTS)
  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${sanitizer_environment}\")
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
