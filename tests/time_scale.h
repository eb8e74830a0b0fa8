#pragma once

// Every limit the tests wait within is written for a quiet machine and
// stretched by one multiplier for a slower or busier one, as SDL's own tests
// do: QUORVEL3_TIME_SCALE, a positive number, 1 when unset. A limit only
// ends a wait for something that is not coming; it is never a figure the
// test checks. CTest's time limits follow the same variable
// (tests/timeouts.cmake).

// `seconds` on a quiet machine, times the multiplier.
double Scaled(double seconds);
