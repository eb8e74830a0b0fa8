// Frames per second of pages in a browser, counted from the page's side
// (one texture upload a frame), and the time from navigation to the first
// frame. The sides take turns, one page open at a time, the first side
// changing each round; the median of each side's rounds is printed, and for
// each side named P-X (P not bare) its ratio to the side bare-X. Each round
// also times a bare setTimeout(0) chain in an empty page of the same
// browser: the most a page that yields through the timer can reach there.
//
// With --paired, each page P-X is open at once beside its bare-X instead,
// in a browser of its own, and the two are counted over the same seconds
// (see pairs()).
//
//   node page.js [--paired] BROWSER ROUNDS SECONDS NAME=URL...
//       BROWSER chromium, firefox or webkit
'use strict';

const { launch, open, waitFor, sleep, scaled } = require('../browser/browser');

// Time let pass after the first frames before counting: the browser first
// runs the code through a quick compiler and swaps in optimised code some
// seconds later.
const kWarmFrames = 30;
const kWarmMs = 3000;
const kStartMs = 60000;
const kTimerMs = 2000;

const paired = process.argv[2] === '--paired';
const [kind, rounds, seconds, ...sides] = process.argv.slice(paired ? 3 : 2);
const named = sides.map((s) => {
  const at = s.indexOf('=');
  return { name: s.slice(0, at), url: s.slice(at + 1), rates: [], firsts: [], busy: [] };
});
const timerRates = [];
// The bare loop a side P-X is measured against: bare-X, if it is there
// and the side is not a bare loop itself.
const bareOf = (side) =>
  side.name.startsWith('bare-') ? undefined : named.find((b) => b.name === side.name.replace(/^[^-]*-/, 'bare-'));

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
// starts at navigation. started() opens url and waits for its first frames
// and the optimised code; each read() then gives the frames and the time in
// the page's code so far, at a time of ours.
async function started(browser, url) {
  const page = await open(browser, url);
  try {
    const count = async () => {
      const n = await page.evaluate(() => window.quorvel3Uploads);
      if (typeof n !== 'number') throw new Error(`${url}: the page was made anew, without the counters`);
      return n;
    };
    if (!(await waitFor(async () => (await count()) >= kWarmFrames, kStartMs)))
      throw new Error(`${url}: ${await count()} frames in ${kStartMs / 1000} s, fewer than ${kWarmFrames}`);
    const first = await page.evaluate(() => window.quorvel3FirstFrame);
    await sleep(kWarmMs);
    const read = async () => ({ n: await count(), at: process.hrtime.bigint(),
      busy: await page.evaluate(() => window.quorvel3Busy) });
    return { page, first, read };
  } catch (e) {
    await page.close();
    throw e;
  }
}

// Frames per second between two reads, and the time a frame spent in the
// page's code.
const rateOf = (r0, r1) => ({ fps: (r1.n - r0.n) / (Number(r1.at - r0.at) / 1e9), busy: (r1.busy - r0.busy) / (r1.n - r0.n) });

async function measure(browser, url) {
  const { page, first, read } = await started(browser, url);
  try {
    const r0 = await read();
    await sleep(Number(seconds) * 1000);
    return { ...rateOf(r0, await read()), first };
  } finally {
    await page.close();
  }
}

// setTimeout(0) chained in an empty page: its rate per second.
async function timerRate(browser) {
  const page = await browser.newPage();
  try {
    await page.goto('about:blank', { timeout: scaled(30000) });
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

// In WebKit each page is measured in a session of its own, in its first
// window, as the checks open it: in one kept session a page has come back
// with its counters late and its code untimed. A page made anew after its
// load is measured once more.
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

// Each side in its turn, one page open at a time.
async function turns() {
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
    const bare = bareOf(side);
    if (!bare) continue;
    const perRound = median(side.rates.map((r, i) => r / bare.rates[i]));
    const m = medians.get(side.name) / medians.get(bare.name);
    console.log(`${kind}: ${side.name}: ${m.toFixed(3)} of the bare loop's rate (median of rounds: ${perRound.toFixed(3)})`);
  }
}

// A machine shared with others (a virtual one, say) gives a page twice the
// frames in one round that it gets in the next, and a ratio of pages that
// took turns moves by as much. Here each page is paired with its bare loop,
// both open at once, in two browsers of their own (on two displays when
// QUORVEL3_BENCH_DISPLAYS names them), counted over the same seconds: what
// the machine does to one it does to the other. The pages change browsers
// each round: an even number of rounds is best.
async function pairs() {
  const displays = (process.env.QUORVEL3_BENCH_DISPLAYS || process.env.DISPLAY || '').split(' ');
  const launchOn = async (slot) => {
    if (displays[slot]) process.env.DISPLAY = displays[slot];
    return launch({ kind });
  };
  const pairsOf = named.flatMap((side) => (bareOf(side) ? [{ side, bare: bareOf(side), ratios: [] }] : []));
  // The same two browsers throughout, WebKit's too: what each gives its
  // page then stays alike from a round to the next, and the swap takes it
  // out (with a session for each round, as alone() opens them, it did not).
  const browsers = [await launchOn(0), await launchOn(1)];
  try {
    for (let round = 0; round < Number(rounds); ++round) {
      for (const pair of pairsOf) {
        const order = round % 2 ? [pair.bare, pair.side] : [pair.side, pair.bare];
        const runs = await Promise.all(order.map((side, slot) => started(browsers[slot].browser, side.url)));
        try {
          const r0 = await Promise.all(runs.map((r) => r.read()));
          await sleep(Number(seconds) * 1000);
          const r1 = await Promise.all(runs.map((r) => r.read()));
          const [a, b] = runs.map((r, i) => rateOf(r0[i], r1[i]).fps);
          const [fps, bareFps] = round % 2 ? [b, a] : [a, b];
          pair.side.rates.push(fps);
          pair.bare.rates.push(bareFps);
          pair.ratios.push(fps / bareFps);
          console.log(`${kind} paired round ${round + 1}: ${pair.side.name} ${fps.toFixed(1)} frames/s beside ` +
            `${pair.bare.name} ${bareFps.toFixed(1)} (browser ${round % 2 ? 'B; A' : 'A; B'}): ${(fps / bareFps).toFixed(3)}`);
        } finally {
          await Promise.all(runs.map((r) => r.page.close()));
        }
      }
    }
  } finally {
    await Promise.all(browsers.map((b) => b.close()));
  }
  // Two browsers of one kind need not be alike (of two Firefoxes, one has
  // been seen to give its page 15 % more than the other): a round and the
  // next, the pages swapped, give the ratio with the browsers' part taken
  // out, the square root of the two ratios' product, and what the first
  // browser gave its page over the second, the square root of their
  // quotient.
  for (const { side, bare, ratios } of pairsOf) {
    const balanced = [];
    const lead = [];
    for (let i = 0; i + 1 < ratios.length; i += 2) {
      balanced.push(Math.sqrt(ratios[i] * ratios[i + 1]));
      lead.push(Math.sqrt(ratios[i] / ratios[i + 1]));
    }
    const range = (xs) => `${Math.min(...xs).toFixed(3)} to ${Math.max(...xs).toFixed(3)}`;
    console.log(`${kind}: paired: ${side.name}: ` +
      (balanced.length ? `${median(balanced).toFixed(3)} of the bare loop's rate (median of ${balanced.length} pairs of rounds, ` +
        `from ${range(balanced)}); browser A's lead ${median(lead).toFixed(3)}; ` : '') +
      `rounds' ratios ${range(ratios)}; medians ${median(side.rates).toFixed(1)} and ${median(bare.rates).toFixed(1)} frames/s`);
  }
}

(paired ? pairs : turns)().catch((e) => {
  console.log(`bench.js: ${e.message}`);
  process.exit(1);
});
