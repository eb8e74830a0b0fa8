// Checks Quorvel 3's page in a browser; prints one PASS: or FAIL: line per
// check, for the web test to count.
//
//   node check.js BROWSER run URL LABEL       the page: its words, its field
//                                             and loop, what it leaves to the
//                                             browser, a hidden tab
//   node check.js BROWSER no-webgl URL LABEL  the page in a browser without
//                                             WebGL
//   node check.js BROWSER crash URL LABEL     a page that must stop at once,
//                                             with "memory access out of
//                                             bounds"
//   node check.js BROWSER timer URL LABEL     a page built without the
//                                             zero-delay yield: the yield's
//                                             check must see it
//
// BROWSER is chromium or firefox. Environment: QUORVEL3_CHROMIUM,
// QUORVEL3_FIREFOX (the browsers), QUORVEL3_FIELDMATCH (the native
// matcher: a PPM of the field in, "step K" out), QUORVEL3_WEB_LOGS (where
// screenshots and the browser's console go), QUORVEL3_TIME_SCALE (see
// browser.js).
'use strict';

const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { launch, open, uploads, counts, waitFor, sleep, scaled } = require('../../browser/browser');

// Frames to let pass before the first look, and the time between the two
// looks: enough for the ant to have moved well on.
const kFirstFrames = 300;
const kLaterMs = 1500;
// The browser shows a frame a little after the upload that made it, and
// the screenshot itself takes a while: the picture may be as old as the
// frames counted while it was taken, or at least this many (a frame is a
// step, so a wrong picture is still far off).
const kShownLag = 3;
const kStartMs = 60000;
// How long a tab stays hidden.
const kHiddenMs = 3000;

const [kind, mode, url, label] = process.argv.slice(2);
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
const statusOf = (page) => page.evaluate(() => (document.getElementById('status') || {}).textContent || '');
const scrollY = (page) => page.evaluate(() => Math.round(window.scrollY));

// The canvas as shown, 1:1, as a PNG in the logs, and the step the
// matcher finds it at (null and its reason when none).
async function look(page, name) {
  const box = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left + window.scrollX, y: r.top + window.scrollY, width: r.width, height: r.height };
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

// A look at the field: the exact step, and that it agrees with the frames
// counted around the screenshot.
async function lookAgrees(page, name, what) {
  const before = await uploads(page);
  const seen = await look(page, name);
  const after = await uploads(page);
  check(seen.step !== null, `${what}: the canvas shows the field after an exact step`,
    seen.step !== null ? `step ${seen.step}` : seen.reason);
  if (seen.step !== null) {
    const lag = Math.max(kShownLag, after - before);
    check(seen.step >= before - lag && seen.step <= after, `${what}: that step agrees with the frames counted`,
      `step ${seen.step}, frames ${before}..${after}`);
  }
  return seen.step;
}

// The head and the words: what a visitor and a screen reader meet.
async function words(page) {
  check((await page.title()) === 'Quorvel 3', 'the title is "Quorvel 3"', await page.title());
  const head = await page.evaluate(async () => {
    const meta = (name) => (document.querySelector(`meta[name="${name}"]`) || {}).content || '';
    const link = document.querySelector('link[rel="icon"]');
    let icon = 'none';
    if (link) {
      const img = new Image();
      img.src = link.href;
      icon = await img.decode().then(() => `${img.naturalWidth}x${img.naturalHeight}`, () => 'broken');
      if (!link.href.startsWith('data:')) icon += ' from ' + link.href.slice(0, 40);
    }
    const canvas = document.getElementById('canvas');
    return {
      viewport: meta('viewport'),
      description: meta('description'),
      icon,
      heading: (document.querySelector('h1') || {}).textContent,
      text: document.body.innerText,
      noscript: (document.querySelector('noscript') || {}).textContent || '',
      role: canvas.getAttribute('role'),
      name: canvas.getAttribute('aria-label') || '',
    };
  });
  check(/width=device-width/.test(head.viewport), 'a viewport meta for phones', head.viewport);
  check(/turmite/.test(head.description), 'a meta description', head.description);
  check(head.icon === '48x48', 'the project\'s icon inside the page', head.icon);
  check(head.heading === 'Quorvel 3', 'the heading "Quorvel 3"', head.heading);
  check(/three-state turmite/.test(head.text) && /RLR/.test(head.text) && /7,173,696 steps/.test(head.text) &&
    /closing the tab/.test(head.text), 'the words say what runs, how long, and how it ends');
  check(/JavaScript/.test(head.noscript), 'a <noscript> text', head.noscript.trim().slice(0, 60));
  check(head.role === 'img' && /field/.test(head.name), 'the canvas is an image with a name',
    `role ${head.role}, "${head.name}"`);
  if (kind === 'chromium') {
    const tree = await page.accessibility.snapshot({ interestingOnly: true });
    const images = [];
    const walk = (node) => {
      if (node.role === 'img' || node.role === 'image') images.push(node.name);
      (node.children || []).forEach(walk);
    };
    walk(tree);
    check(images.some((n) => /field/.test(n)), 'the accessibility tree has the field as a named image',
      images.join(' | '));
  }
}

// Where the canvas goes at a width: 1:1 where it fits, scaled down to the
// window's width with its shape kept where it does not, and never a page
// that scrolls sideways.
async function fits(page) {
  const at = async (width) => {
    await page.setViewport({ width, height: 640, deviceScaleFactor: 1 });
    await sleep(200);
    return page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return {
        element: `${c.width}x${c.height}`,
        shown: [r.width, r.height],
        sideways: document.documentElement.scrollWidth > window.innerWidth,
        inner: window.innerWidth,
        rendering: getComputedStyle(c).imageRendering,
      };
    });
  };
  const wide = await at(800);
  check(wide.element === '640x480' && wide.shown[0] === 640 && wide.shown[1] === 480,
    'the canvas is 640x480, at 1:1 in a wide window', `${wide.element}, shown ${wide.shown.join('x')}`);
  const narrow = await at(390);
  const ratio = narrow.shown[0] / narrow.shown[1];
  check(narrow.shown[0] <= narrow.inner && narrow.shown[0] >= narrow.inner - 40 &&
    Math.abs(ratio - 640 / 480) < 0.01 && !narrow.sideways && narrow.rendering === 'pixelated',
    'in a 390 px window the canvas scales down to fit, pixelated, its shape kept',
    `shown ${narrow.shown.map((x) => x.toFixed(1)).join('x')} in ${narrow.inner}, ` +
      `sideways ${narrow.sideways}, ${narrow.rendering}`);
  await page.setViewport({ width: 800, height: 640, deviceScaleFactor: 1 });
  await sleep(200);
}

// The page leaves the browser's keys and scrolling alone: a key's default
// action is not cancelled anywhere, PageDown, End and Home scroll, and the
// wheel and touch over the canvas are not cancelled (the wheel scrolls).
async function leftAlone(page) {
  await page.evaluate(() => {
    window.quorvel3Cancelled = [];
    window.addEventListener('keydown', (e) => {
      setTimeout(() => {
        if (e.defaultPrevented) window.quorvel3Cancelled.push(e.key);
      }, 0);
    });
  });
  // A window lower than the page, so that there is something to scroll.
  await page.setViewport({ width: 800, height: 400, deviceScaleFactor: 1 });
  await sleep(200);
  await page.mouse.click(5, 5);
  // Each key from where the one before left the page, so that each one's
  // scroll shows (scrolling may be smooth): End from the top, Home back up,
  // PageDown down again.
  const keys = {};
  for (const [key, there] of [['End', (y) => y > 0], ['Home', (y) => y === 0], ['PageDown', (y) => y > 0]]) {
    await page.keyboard.press(key);
    keys[key] = (await waitFor(async () => there(await scrollY(page)), 3000)) ? 'scrolled' : `stayed at ${await scrollY(page)}`;
    // and comes to rest before the next key
    let last = -1;
    await waitFor(async () => {
      const y = await scrollY(page);
      const still = y === last;
      last = y;
      await sleep(100);
      return still;
    }, 3000);
  }
  // The rest are not cancelled either. (F5 would reload the page under
  // test; Ctrl+F and Ctrl+L open the browser's own bars.)
  for (const key of ['Tab', 'ArrowDown', ' ']) await page.keyboard.press(key);
  await page.keyboard.down('Control');
  await page.keyboard.press('f');
  await page.keyboard.press('l');
  await page.keyboard.up('Control');
  await page.keyboard.press('Escape');
  await sleep(200);
  const cancelled = await page.evaluate(() => window.quorvel3Cancelled);
  const scrolled = Object.values(keys).every((k) => k === 'scrolled');
  check(scrolled && cancelled.length === 0, 'keys work on the page: End, Home, PageDown scroll, and no key is cancelled',
    `${Object.entries(keys).map(([k, v]) => `${k} ${v}`).join(', ')}; cancelled: ${cancelled.join(' ') || 'none'}`);
  await page.evaluate(() => window.scrollTo(0, 0));

  const box = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + 40 };
  });
  await page.mouse.move(box.x, box.y);
  await page.mouse.wheel({ deltaY: 200 });
  const wheeled = await waitFor(async () => (await scrollY(page)) > 0, 2000);
  check(wheeled, 'the wheel over the canvas scrolls the page', `scrolled to ${await scrollY(page)}`);
  await page.evaluate(() => window.scrollTo(0, 0));

  // What the canvas's own listeners do with the rest: an event they cancel
  // comes back from dispatchEvent false.
  const kept = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    const at = { clientX: r.left + 10, clientY: r.top + 10 };
    const out = { wheel: c.dispatchEvent(new WheelEvent('wheel', { ...at, deltaY: 100, bubbles: true, cancelable: true })) };
    if (typeof Touch === 'function' && typeof TouchEvent === 'function') {
      const touch = new Touch({ identifier: 1, target: c, ...at });
      for (const type of ['touchstart', 'touchmove', 'touchend']) {
        const touches = type === 'touchend' ? [] : [touch];
        out[type] = c.dispatchEvent(new TouchEvent(type, {
          touches, targetTouches: touches, changedTouches: [touch], bubbles: true, cancelable: true }));
      }
    }
    return out;
  });
  const cancelledThere = Object.keys(kept).filter((k) => !kept[k]);
  check(cancelledThere.length === 0, 'the wheel and touch over the canvas are not cancelled',
    `${Object.keys(kept).join(', ')} sent; cancelled: ${cancelledThere.join(' ') || 'none'}`);
  await page.setViewport({ width: 800, height: 640, deviceScaleFactor: 1 });
  await sleep(200);
}

// Shown, every frame comes through the zero-delay yield, not a timer.
async function yieldsFast(page, what) {
  const a = await counts(page);
  await waitFor(async () => (await counts(page)).uploads >= a.uploads + 100, 10000);
  const b = await counts(page);
  const frames = b.uploads - a.uploads;
  const posts = b.posts - a.posts;
  const ok = frames > 0 && posts >= frames - 2 && posts <= frames + 2;
  check(ok, `${what}: frames come through the zero-delay yield, not a timer`,
    `${posts} yields for ${frames} frames, ${(frames * 1000 / (b.at - a.at)).toFixed(0)} frames/s`);
  return { ok, rate: frames * 1000 / (b.at - a.at) };
}

// Hidden behind another tab, the page walks on at the pace of the
// browser's timers and posts no zero-delay yield; shown again, it walks at
// full speed and the status line says it is back.
async function hidden(page, browser) {
  const other = await browser.newPage();
  await other.bringToFront();
  const gone = await waitFor(() => page.evaluate(() => document.hidden), 5000);
  // The browser's own pace for a page's timers there: a setTimeout(0)
  // chain of the check's, in the same hidden tab at the same time.
  await page.evaluate(() => {
    window.quorvel3Timers = 0;
    const tick = () => {
      window.quorvel3Timers += 1;
      if (document.hidden) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
  });
  const a = await counts(page);
  await sleep(scaled(kHiddenMs));
  const b = await counts(page);
  const timers = await page.evaluate(() => window.quorvel3Timers);
  const frames = b.uploads - a.uploads;
  const posts = b.posts - a.posts;
  const seconds = (b.at - a.at) / 1000;
  check(gone && posts <= 1 && frames <= timers * 1.25 + 2,
    'in a hidden tab the walk goes at the pace of the browser\'s timers, no zero-delay yield',
    `hidden ${gone}: ${(frames / seconds).toFixed(1)} frames/s, the browser's setTimeout(0) ` +
      `${(timers / seconds).toFixed(1)}/s, ${posts} zero-delay yields`);
  await page.bringToFront();
  // The line says so from the moment the page is shown, for some seconds:
  // read it first, before closing the other tab, which can take seconds on
  // a busy machine.
  let line = '';
  const said = await waitFor(async () => /Back at full speed/.test(line = await statusOf(page)), 5000);
  await other.close();
  const back = await waitFor(() => page.evaluate(() => !document.hidden), 5000);
  const c = await counts(page);
  const moving = await waitFor(async () => (await counts(page)).uploads >= c.uploads + 60, 5000);
  check(back && moving && said, 'shown again, it walks on at once and says so', `"${line}"`);
  await yieldsFast(page, 'shown again');
}

async function run(page, browser) {
  await words(page);
  await fits(page);

  const started = await waitFor(async () => (await uploads(page)) >= kFirstFrames, kStartMs);
  check(started, `the loop presents ${kFirstFrames} frames`, `${await uploads(page)} counted`);
  const first = await lookAgrees(page, 'first', 'first look');
  await sleep(scaled(kLaterMs));
  const second = await lookAgrees(page, 'later', 'later look');
  check(first !== null && second !== null && second > first, 'a later look shows a later step',
    `step ${second} after ${first}`);

  // The page's own count, which its status line shows, is the frames'.
  const c = await counts(page);
  await sleep(600);
  const line = await statusOf(page);
  const shown = /^Step ([\d,]+) of [\d,]+ · [\d,]+ steps a second · about .+ to the exit/.exec(line);
  const shownStep = shown ? Number(shown[1].replace(/,/g, '')) : NaN;
  const d = await counts(page);
  check(Math.abs(c.frames - c.uploads) <= 1 && shownStep >= c.uploads - 1 && shownStep <= d.uploads,
    'the status line shows the step, the pace and the time to the exit',
    `"${line}", page count ${c.frames}, frames ${c.uploads}..${d.uploads}`);

  await yieldsFast(page, 'shown');
  await leftAlone(page);
  await hidden(page, browser);

  // The walk's end, hours away: the page's count put past the exit step
  // (the walk itself goes on as it was).
  await page.evaluate(() => { window.Module.frames += 7173696; });
  await waitFor(async () => /left/.test(await statusOf(page)), 3000);
  const end = await statusOf(page);
  check(/^The ant has left the field, at step 7,173,696\./.test(end), 'past the exit step, the status line says the ant has left, and when',
    `"${end}"`);

  const output = await outputOf(page);
  check(output.text === '' && output.status === undefined, 'nothing on standard output, still running',
    `output "${output.text.trim()}", status ${output.status}`);
  check(page.quorvel3Errors.length === 0, 'no error in the console, no failed request',
    page.quorvel3Errors.slice(0, 3).join(' | '));
  await page.screenshot({ path: path.join(logs, `${label}-page.png`), fullPage: true });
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
  // On a phone: Chromium lays the page out as a phone does, by its
  // viewport meta; the text is wrapped to the screen, at a size to read.
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: kind === 'chromium' ? 3 : 1,
    isMobile: kind === 'chromium', hasTouch: kind === 'chromium' });
  await sleep(300);
  const phone = await page.evaluate(() => {
    const o = document.getElementById('output');
    return { inner: window.innerWidth, font: parseFloat(getComputedStyle(o).fontSize),
      width: o.getBoundingClientRect().right, sideways: document.documentElement.scrollWidth > window.innerWidth };
  });
  check(phone.inner === 390 && phone.font >= 14 && phone.width <= 390 && !phone.sideways,
    'on a phone the error reads at its width', `layout ${phone.inner} px wide, text ${phone.font} px, ` +
      `right edge ${phone.width}, sideways ${phone.sideways}`);
  await page.screenshot({ path: path.join(logs, `${label}.png`), fullPage: true });
}

async function crash(page) {
  await waitFor(async () => (await page.$eval('#output', (e) => e.dataset.crashed)) === 'true', kStartMs);
  const output = await outputOf(page);
  check(/^Quorvel 3 stopped: .*memory access out of bounds/.test(output.text),
    'it stops with "memory access out of bounds"', output.text.trim());
  const frames = await uploads(page);
  check(frames === 0, 'before its first frame', `${frames} frames`);
}

// A page built without the zero-delay yield: the check of the yield fails
// on it, so it would catch the yield gone.
async function timer(page) {
  await waitFor(async () => (await uploads(page)) >= 30, kStartMs);
  const quiet = console.log;
  let line = '';
  console.log = (l) => { line = l; };
  const { ok } = await yieldsFast(page, 'timer page');
  console.log = quiet;
  failed = 0;
  check(!ok, 'the yield\'s check fails on a page built without it', line.replace(/^\w+: [^:]+: /, ''));
}

(async () => {
  const { browser, close } = await launch({ kind, noWebGL: mode === 'no-webgl' });
  try {
    const page = await open(browser, url, log);
    if (mode === 'no-webgl') await noWebGL(page);
    else if (mode === 'crash') await crash(page);
    else if (mode === 'timer') await timer(page);
    else await run(page, browser);
  } finally {
    await close();
    consoleLog.end();
  }
  process.exit(failed === 0 ? 0 : 1);
})().catch((e) => {
  console.log(`FAIL: ${label}: the driver stopped: ${e.message}`);
  process.exit(1);
});
