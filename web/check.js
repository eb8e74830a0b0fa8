// Checks Quorvel 3's page in headless Chromium; prints one PASS: or FAIL:
// line per check, for the web test to count.
//
//   node check.js run URL LABEL        the page, its field and its loop
//   node check.js no-webgl URL LABEL   the page in a browser without WebGL
//   node check.js crash URL LABEL      a page that must stop at once, with
//                                      "memory access out of bounds"
//
// Environment: QUORVEL3_CHROMIUM (the browser), QUORVEL3_FIELDMATCH (the
// native matcher: a PPM of the field in, "step K" out), QUORVEL3_WEB_LOGS
// (where screenshots and the browser's console go).
'use strict';

const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { launch, open, uploads, waitFor } = require('./browser');

const kWidth = 640;
const kHeight = 480;
// Frames to let pass before the first look, and the time between the two
// looks: enough for the ant to have moved well on.
const kFirstFrames = 300;
const kLaterMs = 1500;
// The browser shows a frame a little after the upload that made it.
const kShownLag = 3;
const kStartMs = 60000;

const [mode, url, label] = process.argv.slice(2);
const logs = process.env.QUORVEL3_WEB_LOGS || '.';
const consoleLog = fs.createWriteStream(path.join(logs, `${label}-console.log`));
const log = (line) => consoleLog.write(line + '\n');

let failed = 0;
function check(ok, what, detail) {
  if (!ok) failed += 1;
  console.log(`${ok ? 'PASS' : 'FAIL'}: ${label}: ${what}${detail ? ` (${detail})` : ''}`);
}

const outputOf = (page) =>
  page.$eval('#output', (e) => ({ text: e.textContent, status: e.dataset.exitStatus }));

// The canvas as shown, 1:1, as a PNG in the logs, and the step the
// matcher finds it at (null and its reason when none).
async function look(page, name) {
  const box = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  const png = path.join(logs, `${label}-${name}.png`);
  const ppm = png.replace(/\.png$/, '.ppm');
  await page.screenshot({ path: png, clip: box });
  execFileSync('convert', [png, '-depth', '8', `ppm:${ppm}`]);
  const matcher = process.env.QUORVEL3_FIELDMATCH;
  if (!matcher || !fs.existsSync(matcher)) return { step: null, reason: 'no matcher built' };
  const result = spawnSync(matcher, [ppm], { encoding: 'utf8' });
  const out = (result.stdout || '').trim();
  const m = /^step (\d+)$/.exec(out);
  if (result.status === 0 && m) return { step: Number(m[1]) };
  return { step: null, reason: out || result.stderr.trim() || `status ${result.status}` };
}

// The step on the screen after an upload count between before and after.
function consistent(step, before, after) {
  return step >= before - kShownLag && step <= after;
}

async function run(page) {
  check((await page.title()) === 'Quorvel 3', 'the title is "Quorvel 3"', await page.title());
  const canvas = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return `${c.width}x${c.height}, shown ${r.width}x${r.height}`;
  });
  check(canvas === '640x480, shown 640x480', 'the canvas is 640x480 at 1:1', canvas);

  const started = await waitFor(async () => (await uploads(page)) >= kFirstFrames, kStartMs);
  check(started, `the loop presents ${kFirstFrames} frames`, `${await uploads(page)} counted`);

  const before1 = await uploads(page);
  const first = await look(page, 'first');
  const after1 = await uploads(page);
  check(first.step !== null, 'the canvas shows the field after an exact step',
    first.step !== null ? `step ${first.step}` : first.reason);
  if (first.step !== null) {
    check(consistent(first.step, before1, after1), 'that step agrees with the frames counted',
      `step ${first.step}, frames ${before1}..${after1}`);
  }

  await new Promise((r) => setTimeout(r, kLaterMs));
  const before2 = await uploads(page);
  const second = await look(page, 'later');
  const after2 = await uploads(page);
  const later = second.step !== null && first.step !== null && second.step > first.step;
  check(later, 'a later look shows a later step',
    second.step !== null ? `step ${second.step} after ${first.step}` : second.reason);
  if (second.step !== null) {
    check(consistent(second.step, before2, after2), 'that step agrees with the frames counted',
      `step ${second.step}, frames ${before2}..${after2}`);
  }

  const output = await outputOf(page);
  check(output.text === '' && output.status === undefined, 'nothing on standard output, still running',
    `output "${output.text.trim()}", status ${output.status}`);
}

async function noWebGL(page) {
  const ended = await waitFor(async () => (await outputOf(page)).status !== undefined, kStartMs);
  const output = await outputOf(page);
  const lines = output.text.split('\n').filter((l) => l !== '');
  check(ended && output.status === '1', 'the program ends with status 1', `status ${output.status}`);
  check(/^Error in CSDL::CreateRenderer : ./.test(lines[0] || ''),
    'the first line is "Error in CSDL::CreateRenderer : ..."', lines[0]);
  check(lines.length === 2 && /no WebGL/.test(lines[1]), 'then a line that says WebGL is missing',
    lines.slice(1).join(' | '));
  await page.screenshot({ path: path.join(logs, `${label}.png`) });
}

async function crash(page) {
  await waitFor(async () => (await page.$eval('#output', (e) => e.dataset.crashed)) === 'true', kStartMs);
  const output = await outputOf(page);
  check(/^Quorvel 3 stopped: .*memory access out of bounds/.test(output.text),
    'it stops with "memory access out of bounds"', output.text.trim());
  const frames = await uploads(page);
  check(frames === 0, 'before its first frame', `${frames} frames`);
}

(async () => {
  const { browser, close } = await launch({ noWebGL: mode === 'no-webgl' });
  try {
    const page = await open(browser, url, log);
    if (mode === 'no-webgl') await noWebGL(page);
    else if (mode === 'crash') await crash(page);
    else await run(page);
  } finally {
    await close();
    consoleLog.end();
  }
  process.exit(failed === 0 ? 0 : 1);
})().catch((e) => {
  console.log(`FAIL: ${label}: the driver stopped: ${e.message}`);
  process.exit(1);
});
