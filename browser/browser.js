// The browsers for the page's checks and its benchmark, no browser
// downloaded: Debian's chromium, headless, WebGL on SwiftShader, and
// Debian's firefox-esr over WebDriver BiDi, with a window on the virtual
// display of $DISPLAY (headless Firefox has no WebGL), both through
// puppeteer-core; Debian's WebKitGTK (MiniBrowser) in a window there too,
// through webdriver.js.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { countInPage } = require('./counters');
const { launchWebKit, openWebKit, errorsOf } = require('./webdriver');
const { timeScale } = require('./time-scale');

// Every wait scales with the multiplier the C++ tests' limits scale with,
// QUORVEL3_TIME_SCALE (1 by default): a slow or busy machine sets it higher.
// A bad one ends the run here, with its message and status 2, as it ends
// the C++ tests.
const kTimeScale = timeScale();
const scaled = (ms) => ms * kTimeScale;

// Flags that keep a headless Chromium to itself: no first-run pages, no
// background traffic, and WebGL on SwiftShader where no GPU is. Hidden
// pages are slowed as in any browser.
const kQuietFlags = [
  '--headless=new',
  '--enable-unsafe-swiftshader',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
];

// What takes WebGL away: in Chromium, no GPU and no software stand-in for
// it; in Firefox, its own switch (headless, it has none anyway, but with a
// display at hand it may).
const kNoWebGLFlags = ['--disable-gpu', '--disable-software-rasterizer'];

const kViewport = { width: 800, height: 640, deviceScaleFactor: 1 };

async function launchChromium(noWebGL) {
  const executablePath = process.env.QUORVEL3_CHROMIUM;
  if (!executablePath) throw new Error('QUORVEL3_CHROMIUM is not set');
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvel3-chromium-'));
  const args = [...kQuietFlags, ...(noWebGL ? kNoWebGLFlags : []), `--user-data-dir=${userDataDir}`];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    args,
    ignoreDefaultArgs: ['--headless'],
    defaultViewport: kViewport,
    timeout: scaled(90000),
    protocolTimeout: scaled(180000),
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return { browser, close };
}

async function launchFirefox(noWebGL) {
  const executablePath = process.env.QUORVEL3_FIREFOX;
  if (!executablePath) throw new Error('QUORVEL3_FIREFOX is not set');
  if (!noWebGL && !process.env.DISPLAY) throw new Error('Firefox needs a display for WebGL: DISPLAY is not set');
  // puppeteer makes the profile, with prefs that keep it quiet, and
  // removes it on close. Its start probes the GL driver first, which on a
  // busy machine now and then takes minutes: one more try then.
  const start = () =>
    puppeteer.launch({
      browser: 'firefox',
      executablePath,
      headless: noWebGL,
      extraPrefsFirefox: noWebGL ? { 'webgl.disabled': true } : {},
      defaultViewport: kViewport,
      timeout: scaled(60000),
      protocolTimeout: scaled(180000),
    });
  let browser;
  try {
    browser = await start();
  } catch (e) {
    console.error(`Firefox did not start (${e.message}); once more`);
    browser = await start();
  }
  return { browser, close: () => browser.close() };
}

// kind: 'chromium', 'firefox' or 'webkit'.
function launch({ kind = 'chromium', noWebGL = false } = {}) {
  if (kind === 'webkit') return launchWebKit({ noWebGL, timeout: scaled(90000) });
  return kind === 'firefox' ? launchFirefox(noWebGL) : launchChromium(noWebGL);
}

// Opens url in a new page with the counters in place; console lines go to
// log, and so do errors and failed requests, which errors() gives.
async function open(browser, url, log = () => {}) {
  if (browser.webDriver) return openWebKit(browser, url, scaled(60000));
  const page = await browser.newPage();
  page.quorvel3Errors = [];
  const error = (line) => {
    page.quorvel3Errors.push(line);
    log(line);
  };
  await page.evaluateOnNewDocument(countInPage, 0);
  page.on('console', (m) => {
    const line = `console.${m.type()}: ${m.text()}`;
    if (m.type() === 'error') error(line);
    else log(line);
  });
  page.on('pageerror', (e) => error(`page error: ${e.message}`));
  page.on('requestfailed', (r) => error(`request failed: ${r.url().slice(0, 200)}`));
  page.on('response', (r) => {
    if (r.status() >= 400) error(`HTTP ${r.status()}: ${r.url()}`);
  });
  await page.goto(url, { waitUntil: 'load', timeout: scaled(60000) });
  return page;
}

// The errors and failed requests seen in page so far.
async function errors(page) {
  return page.webDriver ? errorsOf(page) : page.quorvel3Errors;
}

// Hides page from its visitor: behind another tab in Chromium and Firefox;
// in WebKit, whose WebDriver opens tabs behind the page, by minimising its
// window. Gives how, show(), which shows the page again, and tidy(), which
// closes what hid it.
async function hide(browser, page) {
  if (page.webDriver) {
    await page.minimize();
    return { how: 'its window minimised', show: () => page.restore(), tidy: async () => {} };
  }
  const other = await browser.newPage();
  await other.bringToFront();
  return { how: 'behind another tab', show: () => page.bringToFront(), tidy: () => other.close() };
}

// What the window shows of the element that selector picks, as a PNG at
// path: in Chromium and Firefox the part of the page's picture under its
// box, in WebKit WebDriver's picture of the element.
async function shoot(page, selector, path) {
  if (page.webDriver) {
    await (await page.$(selector)).screenshot({ path });
    return;
  }
  const clip = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.left + window.scrollX, y: r.top + window.scrollY, width: r.width, height: r.height };
  });
  await page.screenshot({ path, clip });
}

const uploads = (page) => page.evaluate(() => window.quorvel3Uploads);
const counts = (page) =>
  page.evaluate(() => ({
    uploads: window.quorvel3Uploads,
    posts: window.quorvel3Posts,
    frames: window.Module && window.Module.frames,
    at: performance.now(),
  }));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Resolves once test() is true, or with false after ms milliseconds
// (scaled).
async function waitFor(test, ms) {
  const deadline = Date.now() + scaled(ms);
  while (Date.now() < deadline) {
    if (await test()) return true;
    await sleep(50);
  }
  return false;
}

module.exports = { launch, open, errors, hide, shoot, uploads, counts, waitFor, sleep, scaled };
