// The browser checks' reading of QUORVEL3_TIME_SCALE (browser/time-scale.js)
// against every case of its rule (tests/time_scale_cases.txt). Fails naming
// each case it reads otherwise; scripts/test/web.sh runs it.
//   node tests/web/time_scale_test.js
'use strict';

const fs = require('fs');
const path = require('path');
const { timeScaleOf } = require('../../browser/time-scale');

const file = path.join(__dirname, '..', 'time_scale_cases.txt');
const wrong = [];
let cases = 0;
for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
  if (line === '' || line.startsWith('#')) continue;
  const bar = line.indexOf('|');
  const value = line.slice(0, bar);
  const expected = line.slice(bar + 1);
  const got = timeScaleOf(value === '(unset)' ? undefined : value);
  const want = expected === 'rejected' ? null : Number(expected);
  if (bar < 0 || got !== want) wrong.push(`"${value}": read as ${got}, not ${expected}`);
  cases += 1;
}
if (cases === 0) wrong.push(`no cases in ${file}`);
for (const line of wrong) console.log(`FAILED: ${line}`);
process.exit(wrong.length === 0 ? 0 : 1);
