// Checks Quorvel 3's page in a browser; each check's result goes to the
// results file (report.js), and the run ends with status 1 if any failed.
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
// BROWSER is chromium, firefox or webkit. Environment: QUORVEL3_CHROMIUM,
// QUORVEL3_FIREFOX, QUORVEL3_WEBKIT (the browsers; see browser.js),
// QUORVEL3_FIELD_STEP (the native matcher: a PPM of the field in, its
// status and "step=K" or "reason=WHY" out), QUORVEL3_WEB_LOGS (where
// screenshots and the browser's console go), QUORVEL3_RESULTS (the results file), QUORVEL3_TITLE (the program's
// title, from the build's window-title), QUORVEL3_TIME_SCALE (see
// browser.js).
//
// Ends with status 0 when every check passed, 1 when one failed, and
// kBrowserCrashed when the browser crashed under the checks, which the
// caller may try once more.
'use strict';

const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { launch, open, errors, hide, shoot, uploads, counts, waitFor, sleep, scaled } = require('../../browser/browser');
const { reporter } = require('./report');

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
const kTitle = process.env.QUORVEL3_TITLE;
const kBrowserCrashed = 3;
const logs = process.env.QUORVEL3_WEB_LOGS || '.';
const consoleLog = fs.createWriteStream(path.join(logs, `${label}-console.log`));
const log = (line) => consoleLog.write(line + '\n');

const report = reporter(label);
const { check } = report;

const outputOf = (page) =>
  page.$eval('#output', (e) => ({ text: e.textContent, status: e.dataset.exitStatus }));
const statusOf = (page) => page.evaluate(() => (document.getElementById('status') || {}).textContent || '');
const scrollY = (page) => page.evaluate(() => Math.round(window.scrollY));

// The canvas as shown, 1:1, as a PNG in the logs, and the step the
// matcher finds it at (null and its reason when none).
async function look(page, name) {
  const png = path.join(logs, `${label}-${name}.png`);
  const ppm = png.replace(/\.png$/, '.ppm');
  // What the window shows of it: a WebGL canvas read back from the page
  // (toDataURL) may come back cleared, between two frames.
  await shoot(page, '#canvas', png);
  execFileSync('convert', [png, '-depth', '8', `ppm:${ppm}`]);
  const matcher = process.env.QUORVEL3_FIELD_STEP;
  if (!matcher || !fs.existsSync(matcher)) return { step: null, reason: 'no matcher built' };
  const result = spawnSync(matcher, [ppm], { encoding: 'utf8' });
  const said = {};
  for (const line of (result.stdout || '').split('\n')) {
    const at = line.indexOf('=');
    if (at > 0) said[line.slice(0, at)] = line.slice(at + 1);
  }
  if (result.status === 0 && /^\d+$/.test(said.step || '')) return { step: Number(said.step) };
  return { step: null, reason: said.reason || result.stderr.trim() || `status ${result.status}` };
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
async function words(page, exitStep) {
  check((await page.title()) === kTitle, `the title is "${kTitle}"`, await page.title());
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
  check(head.heading === kTitle, `the heading "${kTitle}"`, head.heading);
  const said = [
    ['what runs', /three-state turmite, rule RLR/],
    ['how long', new RegExp(`${exitStep.toLocaleString('en')} steps`)],
    ['how it ends', /closing the tab/],
  ];
  for (const [what, words] of said) check(words.test(head.text), `the words say ${what}`, `${words}`);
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

// The window the checks use, and one as narrow as a phone's; and what to
// do where the browser's window cannot be made that narrow: the checks of a
// narrow window are made at the narrowest it goes, if that is narrower than
// the field, and skipped otherwise.
const kWindow = { width: 800, height: 640, deviceScaleFactor: 1 };
const kNarrow = 390;
function narrowEnough(inner, fieldWidth) {
  if (inner === kNarrow) return true;
  const what = `a window ${kNarrow} px wide`;
  if (inner < fieldWidth) {
    report.skip(what, `the narrowest window here is ${inner} px wide: the checks of a narrow window are made at that width`);
    return true;
  }
  report.skip(what, `the narrowest window here is ${inner} px wide, not narrower than the field`);
  return false;
}

// Where the canvas goes at a width: 1:1 where it fits, scaled down to the
// window's width with its shape kept where it does not, and never a page
// that scrolls sideways. The field's size is the canvas's own, which the
// build takes from the program's header (and the matcher checks every
// picture's).
async function fits(page) {
  const at = async (width) => {
    await page.setViewport({ ...kWindow, width });
    await sleep(200);
    return page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return {
        field: [c.width, c.height],
        shown: [r.width, r.height],
        sideways: document.documentElement.scrollWidth > window.innerWidth,
        inner: window.innerWidth,
        rendering: getComputedStyle(c).imageRendering,
      };
    });
  };
  const wide = await at(kWindow.width);
  const [width, height] = wide.field;
  check(wide.shown[0] === width && wide.shown[1] === height, 'in a wide window the canvas is shown 1:1',
    `${width}x${height}, shown ${wide.shown.join('x')}`);
  const narrow = await at(kNarrow);
  const shown = `shown ${narrow.shown.map((x) => x.toFixed(1)).join('x')} in ${narrow.inner}`;
  if (!narrowEnough(narrow.inner, width)) return;
  check(narrow.shown[0] <= narrow.inner && narrow.shown[0] >= narrow.inner - 40,
    'in a narrow window the canvas scales down to the window\'s width', shown);
  check(Math.abs(narrow.shown[0] / narrow.shown[1] - width / height) < 0.01,
    'in a narrow window the canvas keeps its shape', shown);
  check(!narrow.sideways, 'in a narrow window the page does not scroll sideways', shown);
  check(narrow.rendering === 'pixelated', 'scaled, the canvas is pixelated', narrow.rendering);
  await page.setViewport(kWindow);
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
  await page.setViewport({ ...kWindow, height: 400 });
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
  for (const [key, result] of Object.entries(keys)) check(result === 'scrolled', `${key} scrolls the page`, result);
  check(cancelled.length === 0, 'no key pressed on the page is cancelled', `cancelled: ${cancelled.join(' ') || 'none'}`);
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
    // Where the browser has touch events: WebKit on a desktop has the
    // names, but makes no Touch.
    let touch = null;
    try {
      touch = new Touch({ identifier: 1, target: c, ...at });
    } catch (e) {
      touch = null;
    }
    if (touch && typeof TouchEvent === 'function') {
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
  await page.setViewport(kWindow);
  await sleep(200);
}

// Whether the next hundred frames all come through the zero-delay yield,
// not a timer, and what was seen.
async function throughYield(page) {
  const a = await counts(page);
  await waitFor(async () => (await counts(page)).uploads >= a.uploads + 100, 10000);
  const b = await counts(page);
  const frames = b.uploads - a.uploads;
  const posts = b.posts - a.posts;
  return {
    ok: frames > 0 && posts >= frames - 2 && posts <= frames + 2,
    seen: `${posts} yields for ${frames} frames, ${(frames * 1000 / (b.at - a.at)).toFixed(0)} frames/s`,
  };
}
const kThroughYield = 'frames come through the zero-delay yield, not a timer';

// Hidden (behind another tab, or its window minimised), the page walks on
// at the pace of the browser's timers and posts no zero-delay yield; shown
// again, it walks at full speed and the status line says it is back.
async function hidden(page, browser) {
  const { how, show, tidy } = await hide(browser, page);
  const gone = await waitFor(() => page.evaluate(() => document.hidden), 5000);
  check(gone, `${how}, the page is hidden`);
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
  check(posts <= 1, 'hidden, the page posts no zero-delay yield', `${posts} zero-delay yields`);
  check(frames <= timers * 1.25 + 2, 'hidden, the walk goes at the pace of the browser\'s timers',
    `${(frames / seconds).toFixed(1)} frames/s, the browser's setTimeout(0) ${(timers / seconds).toFixed(1)}/s`);
  await show();
  // The line says so from the moment the page is shown, for some seconds:
  // read it first, before closing the other tab, which can take seconds on
  // a busy machine.
  let line = '';
  const said = await waitFor(async () => /Back at full speed/.test(line = await statusOf(page)), 5000);
  await tidy();
  const back = await waitFor(() => page.evaluate(() => !document.hidden), 5000);
  check(back, 'the page is shown again');
  const c = await counts(page);
  const moving = await waitFor(async () => (await counts(page)).uploads >= c.uploads + 60, 5000);
  check(moving, 'shown again, it walks on at once', `${(await counts(page)).uploads - c.uploads} frames`);
  check(said, 'shown again, the status line says it is back at full speed', `"${line}"`);
  const fast = await throughYield(page);
  check(fast.ok, `shown again: ${kThroughYield}`, fast.seen);
}

async function run(page, browser) {
  const exitStep = await page.evaluate(() => kExitStep);
  await words(page, exitStep);
  await fits(page);

  const started = await waitFor(async () => (await uploads(page)) >= kFirstFrames, kStartMs);
  // (In WebKit the counters may have come in a few frames late: then the
  // frames before them are the page's own count.)
  const late = page.late ? `, the first ${page.late} by the page` : '';
  check(started, `the loop presents ${kFirstFrames} frames`, `${await uploads(page)} counted${late}`);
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
  check(Math.abs(c.frames - c.uploads) <= 1, 'the page counts the frames', `page count ${c.frames}, frames ${c.uploads}`);
  check(shownStep >= c.uploads - 1 && shownStep <= d.uploads,
    'the status line shows the step, the pace and the time to the exit', `"${line}", frames ${c.uploads}..${d.uploads}`);

  const fast = await throughYield(page);
  check(fast.ok, `shown: ${kThroughYield}`, fast.seen);
  await leftAlone(page);
  await hidden(page, browser);

  // The walk's end, hours away: the page's count put past the exit step
  // (the walk itself goes on as it was).
  await page.evaluate((steps) => { window.Module.frames += steps; }, exitStep);
  await waitFor(async () => /left/.test(await statusOf(page)), 3000);
  const end = await statusOf(page);
  check(end.startsWith(`The ant has left the field, at step ${exitStep.toLocaleString('en')}.`),
    'past the exit step, the status line says the ant has left, and when', `"${end}"`);

  const output = await outputOf(page);
  check(output.text === '', 'nothing on standard output', `"${output.text.trim()}"`);
  check(output.status === undefined, 'still running', `exit status ${output.status}`);
  const seen = await errors(page);
  check(seen.length === 0, 'no error in the console, no failed request', seen.slice(0, 3).join(' | '));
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
  await page.setViewport({ width: kNarrow, height: 844, deviceScaleFactor: kind === 'chromium' ? 3 : 1,
    isMobile: kind === 'chromium', hasTouch: kind === 'chromium' });
  await sleep(300);
  const phone = await page.evaluate(() => {
    const o = document.getElementById('output');
    return { inner: window.innerWidth, field: document.getElementById('canvas').width, font: parseFloat(getComputedStyle(o).fontSize),
      width: o.getBoundingClientRect().right, sideways: document.documentElement.scrollWidth > window.innerWidth };
  });
  if (!narrowEnough(phone.inner, phone.field)) return;
  check(phone.font >= 14, 'on a phone the error is at a size to read', `${phone.font} px`);
  check(phone.width <= phone.inner, 'on a phone the error is wrapped to the screen', `right edge ${phone.width}`);
  check(!phone.sideways, 'on a phone the page does not scroll sideways');
  await page.screenshot({ path: path.join(logs, `${label}.png`), fullPage: true });
}

async function crash(page) {
  await waitFor(async () => (await page.$eval('#output', (e) => e.dataset.crashed)) === 'true', kStartMs);
  const output = await outputOf(page);
  check(output.text.startsWith(`${kTitle} stopped: `) && /memory access out of bounds/.test(output.text),
    'it stops with "memory access out of bounds"', output.text.trim());
  const frames = await uploads(page);
  check(frames === 0, 'before its first frame', `${frames} frames`);
}

// A page built without the zero-delay yield: the check of the yield fails
// on it, so it would catch the yield gone.
async function timer(page) {
  await waitFor(async () => (await uploads(page)) >= 30, kStartMs);
  const fast = await throughYield(page);
  check(!fast.ok, `the check that ${kThroughYield} fails on a page built without the yield`, fast.seen);
}

const kModes = { run, 'no-webgl': noWebGL, crash, timer };

// A browser that crashed under the checks: its driver's error says so in
// the browser's own words (WebKit's "session deleted because of page crash
// or hang", puppeteer's "Page crashed!").
const crashed = (e) => /crash/.test(e.message);

(async () => {
  if (!kModes[mode]) throw new Error(`no such check: ${mode}`);
  if (!kTitle) throw new Error('QUORVEL3_TITLE is not set');
  const { browser, close } = await launch({ kind, noWebGL: mode === 'no-webgl' });
  try {
    const page = await open(browser, url, log);
    await kModes[mode](page, browser);
  } finally {
    await close();
    consoleLog.end();
  }
  process.exit(report.failed() === 0 ? 0 : 1);
})().catch((e) => {
  check(false, 'the driver stopped', e.message);
  process.exit(crashed(e) ? kBrowserCrashed : 1);
});
