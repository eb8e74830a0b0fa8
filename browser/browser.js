// The browsers for the page's checks and its benchmark, driven through
// puppeteer-core (no browser is downloaded): Debian's chromium, headless,
// WebGL on SwiftShader; Debian's firefox-esr over WebDriver BiDi, with a
// window on the virtual display of $DISPLAY, since headless Firefox has no
// WebGL.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

// Every wait scales with QUORVEL3_TIME_SCALE (1 by default): a slow or
// busy machine sets it higher.
const kTimeScale = Number(process.env.QUORVEL3_TIME_SCALE) || 1;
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

// kind: 'chromium' or 'firefox'.
function launch({ kind = 'chromium', noWebGL = false } = {}) {
  return kind === 'firefox' ? launchFirefox(noWebGL) : launchChromium(noWebGL);
}

// Counts from the page's side, before any of its scripts run:
// - the frames: each frame uploads the whole picture to its texture once,
//   with texSubImage2D;
// - the zero-delay yields: messages posted on a MessagePort, the page's
//   only use of one.
function countFrames() {
  window.quorvel3Uploads = 0;
  window.quorvel3Posts = 0;
  const proto = WebGLRenderingContext.prototype;
  const upload = proto.texSubImage2D;
  proto.texSubImage2D = function (...args) {
    window.quorvel3Uploads += 1;
    return upload.apply(this, args);
  };
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...args) {
    window.quorvel3Posts += 1;
    return post.apply(this, args);
  };
}

// Opens url in a new page with the counters in place; console lines go to
// log, and so do errors and failed requests, which are also kept in
// page.quorvel3Errors.
async function open(browser, url, log = () => {}) {
  const page = await browser.newPage();
  page.quorvel3Errors = [];
  const error = (line) => {
    page.quorvel3Errors.push(line);
    log(line);
  };
  await page.evaluateOnNewDocument(countFrames);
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

module.exports = { launch, open, uploads, counts, waitFor, sleep, scaled };
