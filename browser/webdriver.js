// WebKitGTK for the page's checks and its benchmark, driven through plain
// WebDriver over HTTP with node's own fetch: Debian's WebKitWebDriver starts
// Debian's MiniBrowser with --automation, in a window on the display of
// $DISPLAY. Puppeteer does not drive WebKit; this gives the checks pages of
// the same shape as puppeteer's, for what they use of them.
//
// What WebDriver cannot do that puppeteer does, and what stands in:
// - no script runs before a page's own: the session does not wait for a
//   page to load, and the counters go in as soon as a script can, while
//   the page is on its way, most often long before the program's code is
//   compiled (see openWebKit());
// - no console or network events: the counters catch console.error, errors
//   and failed loads from the page's side, from the load on;
// - the window's size, not the viewport's, is set: setViewport() sets the
//   one that gives the other.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const { countInPage } = require('./counters');
const net = require('net');
const { timeScale } = require('./time-scale');

// Debian's webkit2gtk-driver; the browser is QUORVEL3_WEBKIT (MiniBrowser).
const kDriver = 'WebKitWebDriver';
// What WebDriver calls an element in what it sends.
const kElement = 'element-6066-11e4-a52e-4f735466cecf';
// Keys as WebDriver names them.
const kKeys = {
  End: '\uE010',
  Home: '\uE011',
  PageDown: '\uE00F',
  Tab: '\uE004',
  ArrowDown: '\uE015',
  Escape: '\uE00C',
  Control: '\uE009',
};

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A free port on the loopback interface, for the driver to listen on.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// One WebDriver session: its commands, each a request that answers with
// {value}, or with {value: {error, message}} and a status that says so.
class Session {
  constructor(base) {
    this.base = base;
    this.id = null;
    this.current = null;
  }

  async command(method, path, body) {
    const url = `${this.base}${this.id ? `/session/${this.id}` : ''}${path}`;
    const response = await fetch(url, {
      method,
      headers: { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      const { error, message } = answer.value || {};
      throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
    }
    return answer.value;
  }

  // Commands go to the browsing context last switched to.
  async use(handle) {
    if (this.current === handle) return;
    await this.command('POST', '/window', { handle });
    this.current = handle;
  }
}

// Runs fn (a function, or a function's source) in the page with args, awaits what it
// returns, and hands back its JSON, as puppeteer's evaluate does.
const kEvaluate = `
  const done = arguments[arguments.length - 1];
  const fn = (SOURCE);
  Promise.resolve()
    .then(() => fn(...Array.prototype.slice.call(arguments, 0, -1)))
    .then((v) => done({ json: v === undefined ? undefined : JSON.stringify(v) }),
          (e) => done({ error: String((e && e.stack) || e) }));`;

// In the page at url, as soon as a script gets in: the counters
// (counters.js's countInPage, handed in as count), and the errors.
// Gives the frames the page had shown before they were there (the page's
// own count; the frames counted start from it), or null while the page at
// url is not there yet.
function countFrames(url, count) {
  if (location.href !== url) return null;
  if (window.quorvel3Uploads !== undefined) return window.quorvel3Late;
  const late = (window.Module && window.Module.frames) || 0;
  window.quorvel3Late = late;
  window.quorvel3Errors = [];
  count(late);
  const error = console.error;
  console.error = (...args) => {
    window.quorvel3Errors.push(`console.error: ${args.join(' ')}`);
    error.apply(console, args);
  };
  // Capturing: a resource that fails to load fires error on its element,
  // which does not bubble.
  window.addEventListener('error', (e) => {
    const t = e.target;
    if (t && t !== window && (t.src || t.href)) window.quorvel3Errors.push(`request failed: ${t.src || t.href}`);
    else window.quorvel3Errors.push(`page error: ${e.message}`);
  }, true);
  window.addEventListener('unhandledrejection', (e) =>
    window.quorvel3Errors.push(`page error: ${(e.reason && e.reason.message) || e.reason}`));
  return late;
}

class Page {
  constructor(browser, handle) {
    this.webDriver = true;
    this.browser = browser;
    this.session = browser.session;
    this.handle = handle;
    this.keyboard = {
      press: (key) => this.keys([key], 'both'),
      down: (key) => this.keys([key], 'down'),
      up: (key) => this.keys([key], 'up'),
    };
    this.pointer = { x: 0, y: 0 };
    this.mouse = {
      move: (x, y) => {
        this.pointer = { x: Math.round(x), y: Math.round(y) };
        return this.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', x: this.pointer.x, y: this.pointer.y, origin: 'viewport' }] }]);
      },
      click: (x, y) => this.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
          { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }]),
      wheel: ({ deltaX = 0, deltaY = 0 }) => this.actions([{ type: 'wheel', id: 'wheel',
        actions: [{ type: 'scroll', ...this.pointer, deltaX, deltaY, origin: 'viewport' }] }]),
    };
  }

  async command(method, path, body) {
    await this.session.use(this.handle);
    return this.session.command(method, path, body);
  }

  async evaluate(fn, ...args) {
    const source = fn.toString();
    const out = await this.command('POST', '/execute/async', { script: kEvaluate.replace('SOURCE', () => source), args });
    if (out.error) throw new Error(`in the page: ${out.error}`);
    return out.json === undefined ? undefined : JSON.parse(out.json);
  }

  $eval(selector, fn) {
    return this.evaluate(`(selector) => (${fn})(document.querySelector(selector))`, selector);
  }

  async $(selector) {
    const found = await this.command('POST', '/element', { using: 'css selector', value: selector });
    const id = found[kElement];
    return {
      // What the window shows of the element, as WebDriver takes it: the
      // part in view only, so the element is scrolled into it first.
      screenshot: async ({ path }) => {
        // and shown there, two frames later.
        await this.evaluate((s) => {
          document.querySelector(s).scrollIntoView({ block: 'nearest', behavior: 'instant' });
          return new Promise((shown) => requestAnimationFrame(() => requestAnimationFrame(shown)));
        }, selector);
        const png = Buffer.from(await this.command('GET', `/element/${id}/screenshot`), 'base64');
        if (path) fs.writeFileSync(path, png);
        return png;
      },
    };
  }

  title() {
    return this.command('GET', '/title');
  }

  async screenshot({ path }) {
    const png = Buffer.from(await this.command('GET', '/screenshot'), 'base64');
    if (path) fs.writeFileSync(path, png);
    return png;
  }

  // Navigates, and waits until the page at url has loaded, or with
  // {load: false} until WebDriver has started the navigation only (see
  // launchWebKit), within timeout ms (a minute on a quiet machine by
  // default). Each blank page has a name of its own, so that the one asked
  // for is told from the one before.
  async goto(url, { load = true, timeout = 60000 * timeScale() } = {}) {
    this.navigations = (this.navigations || 0) + 1;
    const href = url === 'about:blank' ? `about:blank#${this.navigations}` : new URL(url).href;
    await this.command('POST', '/url', { url: href });
    if (!load) return;
    const deadline = Date.now() + timeout;
    const state = () => this.evaluate(() => `${location.href} ${document.readyState}`).catch(() => '');
    while ((await state()) !== `${href} complete`) {
      if (Date.now() > deadline) throw new Error(`${url}: not loaded after ${timeout} ms`);
      await sleep(20);
    }
  }

  // The window sized so that the page's viewport is width x height: what
  // the window adds around it is measured, then the window set once more.
  async setViewport({ width, height }) {
    for (let i = 0; i < 3; ++i) {
      const inner = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
      if (inner[0] === width && inner[1] === height) return;
      const rect = await this.command('GET', '/window/rect');
      await this.command('POST', '/window/rect', {
        width: rect.width + width - inner[0], height: rect.height + height - inner[1] });
      await sleep(100);
    }
  }

  // Keys down, up, or both, in order; then every key is let go.
  async keys(keys, how) {
    const actions = [];
    for (const key of keys) {
      const value = kKeys[key] || key;
      if (how !== 'up') actions.push({ type: 'keyDown', value });
      if (how !== 'down') actions.push({ type: 'keyUp', value });
    }
    await this.actions([{ type: 'key', id: 'keyboard', actions }]);
  }

  actions(sources) {
    return this.command('POST', '/actions', { actions: sources });
  }

  // WebDriver's commands go to this page from now on. (It opens a new tab
  // behind the page and never selects one: that hides nothing.)
  async bringToFront() {
    await this.session.use(this.handle);
  }

  // The window minimised, which hides the page, and shown again as it was.
  async minimize() {
    this.restored = await this.command('GET', '/window/rect');
    await this.command('POST', '/window/minimize', {});
  }

  async restore() {
    const { width, height } = this.restored;
    await this.command('POST', '/window/rect', { width, height });
  }

  // The session's own window stays, blank: closing the last window would
  // end the session.
  async close() {
    if (this.handle === this.browser.first) {
      await this.goto('about:blank');
      return;
    }
    await this.command('DELETE', '/window');
    // Commands, a new window's among them, need a window to go to.
    this.session.current = null;
    await this.session.use(this.browser.first);
  }
}

class Browser {
  constructor(session) {
    this.webDriver = true;
    this.session = session;
    this.first = null;
  }

  // The session's own window serves the first page; each later one gets a
  // window of its own, over the others and shown (a new tab would open
  // behind them, hidden), where nothing loaded before.
  async newPage() {
    if (this.first !== null) {
      return new Page(this, (await this.session.command('POST', '/window/new', { type: 'window' })).handle);
    }
    this.first = await this.session.command('GET', '/window');
    return new Page(this, this.first);
  }
}

// Starts the driver on a free port, and a session of MiniBrowser through
// it: WebGL off when noWebGL (MiniBrowser takes WebKit's settings as
// options). timeout is in milliseconds, for the driver and the browser to
// come up.
async function launchWebKit({ noWebGL, timeout }) {
  const binary = process.env.QUORVEL3_WEBKIT;
  if (!binary) throw new Error('QUORVEL3_WEBKIT is not set');
  if (!process.env.DISPLAY) throw new Error('WebKitGTK needs a display: DISPLAY is not set');
  const port = await freePort();
  const driver = spawn(kDriver, [`--port=${port}`], { stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  driver.stderr.on('data', (d) => { said += d; });
  const gone = new Promise((resolve) => driver.on('exit', (code, signal) => resolve(`${code ?? signal}`)));
  const session = new Session(`http://127.0.0.1:${port}`);
  const deadline = Date.now() + timeout;
  for (;;) {
    const ended = await Promise.race([gone, sleep(100).then(() => null)]);
    if (ended !== null) throw new Error(`${kDriver} ended (${ended}): ${said.trim()}`);
    try {
      if ((await session.command('GET', '/status')).ready) break;
    } catch (e) {
      if (Date.now() > deadline) {
        driver.kill();
        throw new Error(`${kDriver} did not answer on port ${port} in ${timeout} ms: ${e.message}`);
      }
    }
  }
  const args = ['--automation', ...(noWebGL ? ['--enable-webgl=false'] : [])];
  try {
    // A navigation comes back at once, so that open() can put its
    // counters in before the program starts.
    const created = await session.command('POST', '/session', {
      capabilities: { alwaysMatch: { pageLoadStrategy: 'none', 'webkitgtk:browserOptions': { binary, args } } } });
    session.id = created.sessionId;
    await session.command('POST', '/timeouts', { script: timeout, pageLoad: timeout });
  } catch (e) {
    driver.kill();
    throw e;
  }
  const browser = new Browser(session);
  const close = async () => {
    try {
      await session.command('DELETE', '');
    } finally {
      driver.kill();
      await gone;
    }
  };
  return { browser, close };
}

// Opens url in a new page with the counters in place, once it has loaded;
// errors() reads the errors that the page caught from then on. The
// counters should be there before the first frame: they go in as soon as a
// script can, while the page is still on its way. The page is loaded again
// if its program was quicker (a wasm compiled before can be), and after the
// last try the frames counted start from the page's own count of those it
// had shown (page.late). A script run while a page is on its way may find
// the document before it: one that went into a document that did not stay
// is put in again on the next try.
//
// QUORVEL3_WEBKIT_RELOADS (0 by default, at most 2) takes that many first
// tries as late whatever they found: the web test sets it so that every
// run takes the way a quick machine does, which once failed there alone.
const kTries = 3;
const kReloads = Math.min(kTries - 1, Number(process.env.QUORVEL3_WEBKIT_RELOADS) || 0);
async function openWebKit(browser, url, timeout) {
  const page = await browser.newPage();
  const href = new URL(url).href;
  const deadline = Date.now() + timeout;
  // While the page is on its way, a script may find the one before, or none.
  const counted = () => page.evaluate(`(url) => (${countFrames})(url, ${countInPage})`, href).catch(() => null);
  const loaded = () => page.evaluate(() => document.readyState === 'complete').catch(() => false);
  for (let tries = 1; ; ++tries) {
    // Between tries, a page of another address: a script that finds the
    // page's address then runs in the new document, not in the last try's.
    if (tries > 1) await page.goto('about:blank', { timeout: Math.max(0, deadline - Date.now()) });
    await page.goto(href, { load: false });
    let late = null;
    while (late === null && Date.now() < deadline) late = await counted();
    if (late === null) throw new Error(`${url}: not there after ${timeout} ms`);
    while (!(await loaded())) {
      if (Date.now() > deadline) throw new Error(`${url}: not loaded after ${timeout} ms`);
      await sleep(20);
    }
    const kept = await page.evaluate(() => window.quorvel3Uploads !== undefined).catch(() => false);
    if (kept && ((late === 0 && tries > kReloads) || tries === kTries)) {
      page.late = late;
      return page;
    }
    if (tries === kTries) throw new Error(`${url}: the counters went into a page that did not stay, ${tries} times`);
  }
}

const errorsOf = (page) => page.evaluate(() => window.quorvel3Errors);

module.exports = { launchWebKit, openWebKit, errorsOf };
