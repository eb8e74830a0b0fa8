// QUORVEL3_TIME_SCALE, the one multiplier of every limit the tests wait
// within, read with the rule tests/time_scale_cases.txt holds, as the C++
// tests (tests/time_scale.cpp) and the scripts (scripts/lib/time-scale.sh)
// read it; tests/web/time_scale_test.js checks this against those cases.
'use strict';

// The multiplier text gives (undefined: the variable is not set), or null
// for a value the rule rejects. Number() alone would take spaces, a sign,
// an exponent or hex, which the other readers read otherwise.
function timeScaleOf(text) {
  if (text === undefined || text === '') return 1;
  if (!/^([0-9]+\.?[0-9]*|\.[0-9]+)$/.test(text)) return null;
  const scale = Number(text);
  // Infinity would never end a wait for what is not coming.
  return scale > 0 && Number.isFinite(scale) ? scale : null;
}

// The environment's multiplier; a rejected one ends the run with status 2
// and a message, as it ends the C++ tests.
function timeScale() {
  const text = process.env.QUORVEL3_TIME_SCALE;
  const scale = timeScaleOf(text);
  if (scale === null) {
    console.error(`QUORVEL3_TIME_SCALE must be a positive number, not "${text}"`);
    process.exit(2);
  }
  return scale;
}

module.exports = { timeScaleOf, timeScale };
