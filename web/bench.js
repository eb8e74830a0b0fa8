// Frames per second of pages in one headless Chromium, counted from the
// page's side (one texture upload a frame). The sides take turns, one page
// open at a time, the first side changing each round; the median of each
// side's rounds is printed, and for each side named quorvel3-X its ratio to
// the side bare-X.
//
//   node bench.js ROUNDS SECONDS NAME=URL...
'use strict';

const { launch, open, uploads, waitFor } = require('./browser');

// Time let pass after the first frames before counting: the browser first
// runs the code through a quick compiler and swaps in optimised code some
// seconds later.
const kWarmFrames = 30;
const kWarmMs = 3000;
const kStartMs = 60000;

const [rounds, seconds, ...sides] = process.argv.slice(2);
const named = sides.map((s) => {
  const at = s.indexOf('=');
  return { name: s.slice(0, at), url: s.slice(at + 1), rates: [] };
});

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

async function rate(browser, url) {
  const page = await open(browser, url);
  try {
    if (!(await waitFor(async () => (await uploads(page)) >= kWarmFrames, kStartMs)))
      throw new Error(`${url}: fewer than ${kWarmFrames} frames in ${kStartMs / 1000} s`);
    await new Promise((r) => setTimeout(r, kWarmMs));
    const n0 = await uploads(page);
    const t0 = process.hrtime.bigint();
    await new Promise((r) => setTimeout(r, Number(seconds) * 1000));
    const n1 = await uploads(page);
    const t1 = process.hrtime.bigint();
    return (n1 - n0) / (Number(t1 - t0) / 1e9);
  } finally {
    await page.close();
  }
}

(async () => {
  const { browser, close } = await launch();
  try {
    for (let round = 0; round < Number(rounds); ++round) {
      for (let i = 0; i < named.length; ++i) {
        const side = named[(i + round) % named.length];
        const fps = await rate(browser, side.url);
        side.rates.push(fps);
        console.log(`round ${round + 1}: ${side.name} ${fps.toFixed(1)} frames/s`);
      }
    }
  } finally {
    await close();
  }
  const medians = new Map(named.map((side) => [side.name, median(side.rates)]));
  for (const [name, m] of medians) console.log(`${name}: median ${m.toFixed(1)} frames/s`);
  // The ratio of the medians, and the median of each round's ratio: the two
  // pages of a round ran close together, so a machine whose load drifts
  // moves both.
  for (const side of named) {
    const bare = named.find((b) => b.name === side.name.replace(/^quorvel3-/, 'bare-'));
    if (!side.name.startsWith('quorvel3-') || !bare) continue;
    const perRound = median(side.rates.map((r, i) => r / bare.rates[i]));
    const m = medians.get(side.name) / medians.get(bare.name);
    console.log(`${side.name}: ${m.toFixed(3)} of the bare loop's rate (median of rounds: ${perRound.toFixed(3)})`);
  }
})().catch((e) => {
  console.log(`bench.js: ${e.message}`);
  process.exit(1);
});
