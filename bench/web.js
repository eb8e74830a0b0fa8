// Frames per second of pages in a browser, counted from the page's side
// (one texture upload a frame), and the time from navigation to the first
// frame. The sides take turns, one page open at a time, the first side
// changing each round; the median of each side's rounds is printed, and for
// each side named P-X (P not bare) its ratio to the side bare-X. Each round
// also times a bare setTimeout(0) chain in an empty page of the same
// browser: the most a page that yields through the timer can reach there.
//
//   node web.js BROWSER ROUNDS SECONDS NAME=URL...   BROWSER chromium, firefox or webkit
'use strict';

const { launch, open, waitFor, sleep } = require('../browser/browser');

// Time let pass after the first frames before counting: the browser first
// runs the code through a quick compiler and swaps in optimised code some
// seconds later.
const kWarmFrames = 30;
const kWarmMs = 3000;
const kStartMs = 60000;
const kTimerMs = 2000;

const [kind, rounds, seconds, ...sides] = process.argv.slice(2);
const named = sides.map((s) => {
  const at = s.indexOf('=');
  return { name: s.slice(0, at), url: s.slice(at + 1), rates: [], firsts: [], busy: [] };
});
const timerRates = [];

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

// The time a frame spends in the page's code, as the counters see it: a
// page that yields through the timer posts no message to time it by.
const codeTime = (busy, frame) =>
  busy > 0 ? `its code ${busy.toFixed(3)} ms of the ${frame.toFixed(3)} ms a frame takes` :
    `${frame.toFixed(3)} ms a frame (its code not timed: no message yield)`;

// open()'s counters stamp the first frame, in the page's own clock, which
// starts at navigation.
async function measure(browser, url) {
  const page = await open(browser, url);
  try {
    const count = async () => {
      const n = await page.evaluate(() => window.quorvel3Uploads);
      if (typeof n !== 'number') throw new Error(`${url}: the page was made anew, without the counters`);
      return n;
    };
    const busy = () => page.evaluate(() => window.quorvel3Busy);
    if (!(await waitFor(async () => (await count()) >= kWarmFrames, kStartMs)))
      throw new Error(`${url}: ${await count()} frames in ${kStartMs / 1000} s, fewer than ${kWarmFrames}`);
    const first = await page.evaluate(() => window.quorvel3FirstFrame);
    await sleep(kWarmMs);
    const b0 = await busy();
    const n0 = await count();
    const t0 = process.hrtime.bigint();
    await sleep(Number(seconds) * 1000);
    const n1 = await count();
    const t1 = process.hrtime.bigint();
    const b1 = await busy();
    return { fps: (n1 - n0) / (Number(t1 - t0) / 1e9), first, busy: (b1 - b0) / (n1 - n0) };
  } finally {
    await page.close();
  }
}

// setTimeout(0) chained in an empty page: its rate per second.
async function timerRate(browser) {
  const page = await browser.newPage();
  try {
    await page.goto('about:blank');
    return await page.evaluate(
      (ms) =>
        new Promise((done) => {
          let n = 0;
          const start = performance.now();
          const tick = () => {
            n += 1;
            const t = performance.now() - start;
            if (t < ms) setTimeout(tick, 0);
            else done((n * 1000) / t);
          };
          setTimeout(tick, 0);
        }),
      kTimerMs,
    );
  } finally {
    await page.close();
  }
}

// WebKit's driver has been seen to load a page twice in a window where
// something was shown before (the counters then go into the first of the
// two): there each page is measured in a session of its own, in its first
// window, as the checks open it; and as a page there has now and then been
// made anew after its load, once more then.
const kFreshSession = kind === 'webkit';
async function alone(url) {
  for (let tries = 1; ; ++tries) {
    const { browser, close } = await launch({ kind });
    try {
      return await measure(browser, url);
    } catch (e) {
      if (tries === 3) throw e;
      console.log(`${kind}: ${e.message}; once more`);
    } finally {
      await close();
    }
  }
}

(async () => {
  const { browser, close } = await launch({ kind });
  try {
    for (let round = 0; round < Number(rounds); ++round) {
      for (let i = 0; i < named.length; ++i) {
        const side = named[(i + round) % named.length];
        const { fps, first, busy } = await (kFreshSession ? alone(side.url) : measure(browser, side.url));
        side.rates.push(fps);
        // WebDriver hands an undefined back as null.
        const known = first !== undefined && first !== null;
        if (known) side.firsts.push(first);
        side.busy.push(busy);
        const at = known ? `at ${first.toFixed(0)} ms` : 'unknown (the counters came later)';
        console.log(`${kind} round ${round + 1}: ${side.name} ${fps.toFixed(1)} frames/s, first frame ${at}, ` +
          `${codeTime(busy, 1000 / fps)}`);
      }
      const timer = await timerRate(browser);
      timerRates.push(timer);
      console.log(`${kind} round ${round + 1}: setTimeout(0) chain ${timer.toFixed(1)}/s`);
    }
  } finally {
    await close();
  }
  const medians = new Map(named.map((side) => [side.name, median(side.rates)]));
  const timer = median(timerRates);
  for (const side of named) {
    const m = medians.get(side.name);
    console.log(`${kind}: ${side.name}: median ${m.toFixed(1)} frames/s (${(m / timer).toFixed(2)} of setTimeout(0)'s ` +
      `${timer.toFixed(1)}/s), first frame ${side.firsts.length ? `${median(side.firsts).toFixed(0)} ms` : 'unknown'} after navigation, ` +
      `${codeTime(median(side.busy), 1000 / m)}`);
  }
  // The ratio of the medians, and the median of each round's ratio: the two
  // pages of a round ran close together, so a machine whose load drifts
  // moves both.
  for (const side of named) {
    const bare = named.find((b) => b.name === side.name.replace(/^[^-]*-/, 'bare-'));
    if (side.name.startsWith('bare-') || !bare) continue;
    const perRound = median(side.rates.map((r, i) => r / bare.rates[i]));
    const m = medians.get(side.name) / medians.get(bare.name);
    console.log(`${kind}: ${side.name}: ${m.toFixed(3)} of the bare loop's rate (median of rounds: ${perRound.toFixed(3)})`);
  }
})().catch((e) => {
  console.log(`bench.js: ${e.message}`);
  process.exit(1);
});
