#pragma once

#include <optional>

// Every limit the tests wait within is written for a quiet machine and
// stretched by one multiplier for a slower or busier one, as SDL's own tests
// do: QUORVEL3_TIME_SCALE, 1 when unset. A limit only ends a wait for
// something that is not coming; it is never a figure the test checks. The
// scripts (scripts/lib/time-scale.sh) and the browser checks
// (browser/time-scale.js) read it with the same rule, which
// tests/time_scale_cases.txt holds and all three are tested against.

// The multiplier TEXT gives (nullptr: the variable is not set), or nothing
// for a value the rule rejects.
std::optional<double> TimeScaleOf(const char* text);

// `seconds` on a quiet machine, times the multiplier. A multiplier the rule
// rejects ends the process with status 2 and a message.
double Scaled(double seconds);
