// The browser checks' results, in the shape the shell's report
// (scripts/lib/report.sh) reads: one line per check appended to the file
// that QUORVEL3_RESULTS names,
//
//   STATUS<TAB>SECONDS<TAB>WHAT<TAB>DETAIL
//
// STATUS passed, failed or skipped; SECONDS the whole seconds since the
// check before (or since the reporter was made); WHAT and DETAIL on one
// line each. Each line is appended with one write, as the shell's are, and
// each result is printed as the shell prints its own.
'use strict';

const fs = require('fs');

// Tabs and line ends would start a field or a line of their own.
const flat = (text) => String(text ?? '').replace(/[\t\r\n]+/g, ' ').trim();

const kPrinted = { passed: 'PASS', failed: 'FAIL', skipped: 'SKIP' };

// A reporter for the checks of one run; label goes in front of each WHAT.
function reporter(label, file = process.env.QUORVEL3_RESULTS) {
  let last = Date.now();
  let failed = 0;
  const record = (status, what, detail) => {
    const now = Date.now();
    const seconds = Math.round((now - last) / 1000);
    last = now;
    const line = [status, seconds, flat(`${label}: ${what}`), flat(detail)].join('\t');
    if (file) fs.appendFileSync(file, line + '\n');
    console.log(`${kPrinted[status]}: ${label}: ${what}${flat(detail) ? `: ${flat(detail)}` : ''}`);
    if (status === 'failed') failed += 1;
  };
  return {
    // passed if ok, failed otherwise; detail says what was seen.
    check: (ok, what, detail) => record(ok ? 'passed' : 'failed', what, detail),
    skip: (what, reason) => record('skipped', what, reason),
    failed: () => failed,
  };
}

module.exports = { reporter };
