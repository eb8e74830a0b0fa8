// Headless Chromium for the page's checks and its benchmark: Debian's own
// chromium binary, driven through puppeteer-core (no browser is downloaded).
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

// Flags that keep a headless run to itself: no first-run pages, no
// background traffic, and WebGL on SwiftShader where no GPU is.
const kQuietFlags = [
  '--headless=new',
  '--enable-unsafe-swiftshader',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  // A page in a background tab would be throttled; this one is never
  // shown, so keep its timers running at full speed.
  '--disable-background-timer-throttling',
  '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows',
];

// What takes WebGL away: no GPU and no software stand-in for it.
const kNoWebGLFlags = ['--disable-gpu', '--disable-software-rasterizer'];

async function launch({ noWebGL = false } = {}) {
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
    defaultViewport: { width: 800, height: 640, deviceScaleFactor: 1 },
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return { browser, close };
}

// Counts the frames from the page's side: each frame uploads the whole
// picture to its texture once, with texSubImage2D.
function countUploads() {
  window.quorvel3Uploads = 0;
  const proto = WebGLRenderingContext.prototype;
  const upload = proto.texSubImage2D;
  proto.texSubImage2D = function (...args) {
    window.quorvel3Uploads += 1;
    return upload.apply(this, args);
  };
}

// Opens url in a new page with the counter in place; console lines go to log.
async function open(browser, url, log) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(countUploads);
  if (log) {
    page.on('console', (m) => log(`console.${m.type()}: ${m.text()}`));
    page.on('pageerror', (e) => log(`page error: ${e.message}`));
  }
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

const uploads = (page) => page.evaluate(() => window.quorvel3Uploads);

// Resolves once test() is true, or with false after ms milliseconds.
async function waitFor(test, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await test()) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}

module.exports = { launch, open, uploads, waitFor };
