#pragma once

// Every limit the tests wait within is written for a quiet machine and
// stretched by one multiplier for a slower or busier one, as SDL's own tests
// do: QUORVEL3_TIME_SCALE, a positive number, 1 when unset. A limit only
// ends a wait for something that is not coming; it is never a figure the
// test checks. What waits outside the C++ tests (CTest's time limits, the
// browser checks and benchmark) takes its limits, or the multiplier itself,
// from quorvel3_time_scale (time_scale_command.cpp), so that the multiplier
// is read, and a bad one rejected, here alone.

// `seconds` on a quiet machine, times the multiplier. A multiplier that is
// not a positive finite number ends the process with status 2 and a message.
double Scaled(double seconds);
