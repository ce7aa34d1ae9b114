// The three browser engines families play in, each driven by real input
// through the driver that engine speaks: Chromium over CDP (playwright-core),
// Firefox over WebDriver BiDi (puppeteer-core) and WebKitGTK's MiniBrowser
// over classic WebDriver (WebKitWebDriver). All three are Debian's own
// browsers; nothing is downloaded. Firefox and WebKit get a virtual X display
// of their own (Firefox finds no WebGL without one, even headless; WebKit has
// no headless mode). Not a test file itself (tools/test-web runs *.test.js).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawn, execFileSync } = require('node:child_process');

const which = (name) => {
  try {
    return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A port nothing listens on now, for a driver that must be told one.
function freePort() {
  const probe = require('node:net').createServer();
  return new Promise((resolve, reject) => {
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// WebKitGTK's MiniBrowser lives in the library folder of the machine's architecture.
function miniBrowser() {
  for (const dir of fs.existsSync('/usr/lib') ? fs.readdirSync('/usr/lib') : []) {
    const file = path.join('/usr/lib', dir, 'webkit2gtk-4.1', 'MiniBrowser');
    if (fs.existsSync(file)) return file;
  }
  return '';
}

// ---- Virtual displays -------------------------------------------------------
// An Xvfb of the given size; with a window manager the one window fills it.
async function startDisplay(width, height, withWindowManager) {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    xvfb.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb stopped (${code})`)));
  });
  const procs = [xvfb];
  if (withWindowManager) {
    procs.unshift(spawn('matchbox-window-manager', ['-use_titlebar', 'no'], {
      stdio: 'ignore', env: { ...process.env, DISPLAY: display } }));
    await sleep(300);
  }
  return {
    display,
    close: () => Promise.all(procs.map((p) => new Promise((resolve) => {
      if (p.exitCode !== null) { resolve(); return; }
      p.once('exit', resolve);
      p.kill();
    }))),
  };
}

// ---- A PNG's pixels (8-bit RGB or RGBA, as the browsers' screenshots are) ----
function decodePng(buffer) {
  let pos = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (pos < buffer.length) {
    const len = buffer.readUInt32BE(pos), type = buffer.toString('latin1', pos + 4, pos + 8);
    const body = buffer.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('PNG: only 8-bit, non-interlaced');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`PNG: colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? px[y * stride + i - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? px[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + i] = v & 255;
    }
  }
  return { width, height, at: (x, y) => {
    const o = y * stride + x * channels;
    return [px[o], px[o + 1], px[o + 2]];
  } };
}

// ---- The page, the same way in every engine -------------------------------
// Every call into the page goes through evaluate(source, ...args) with a
// function's source; none of them counts as a person's gesture.
class Session {
  // Waits in the page, frame by frame, until fn(...args) is true.
  async waitFor(fn, args = [], timeoutMs = 60000, what = String(fn)) {
    const ok = await this.evaluate(`async (timeoutMs, ...args) => {
      const fn = (${fn});
      const end = performance.now() + timeoutMs;
      for (;;) {
        try { if (await fn(...args)) return true; } catch (e) {}
        if (performance.now() > end) return false;
        // A hidden page gets no animation frames.
        await new Promise((r) => document.hidden ? setTimeout(r, 50) : requestAnimationFrame(() => r()));
      }
    }`, Math.min(timeoutMs, 25000), ...args);
    if (ok) return;
    if (timeoutMs > 25000) return this.waitFor(fn, args, timeoutMs - 25000, what);
    throw new Error(`${this.engine}: timed out waiting for ${what}`);
  }
}

// Chromium: touches as a phone's screen sends them (CDP Input.dispatchTouchEvent).
class ChromiumSession extends Session {
  static async open(viewport) {
    const { chromium } = require('playwright-core');
    const browser = await chromium.launch({ executablePath: which('chromium'), headless: true, args: [
      '--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic',
      // As a phone: Web Audio waits for a person's gesture.
      '--autoplay-policy=document-user-activation-required'] });
    const context = await browser.newContext({ viewport, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    const s = new ChromiumSession();
    Object.assign(s, { engine: 'Chromium', browser, context, page, cdp: await context.newCDPSession(page),
      version: browser.version() });
    // Chromium tells why a page was not kept in the back/forward cache.
    await s.cdp.send('Page.enable');
    s.cdp.on('Page.backForwardCacheNotUsed', (e) => {
      s.notCachedBecause = e.notRestoredExplanations.map((x) => x.reason).join(', ');
    });
    return s;
  }

  async evaluate(source, ...args) {
    const r = await this.cdp.send('Runtime.evaluate', { expression: `(${source})(...${JSON.stringify(args)})`,
      returnByValue: true, awaitPromise: true, userGesture: false });
    if (r.exceptionDetails) throw new Error(`Chromium: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }

  goto(url) { return this.page.goto(url); }
  reload() { return this.page.reload(); }
  back() { return this.page.goBack(); }
  async setViewport(viewport) { await this.page.setViewportSize(viewport); }
  screenshot(file) { return this.page.screenshot({ path: file }); }

  // kind: down, move, up; fingers: the page points of every finger down (for down and move).
  async touch(kind, at, id, fingers) {
    const type = { down: 'touchStart', move: 'touchMove', up: 'touchEnd' }[kind];
    const touchPoints = kind === 'up' ? [{ x: at.x, y: at.y, id }]
      : [...fingers].map(([fid, p]) => ({ x: p.x, y: p.y, id: fid }));
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  }

  async close() { await this.browser.close(); }
}

// Firefox ESR: touches over WebDriver BiDi (input.performActions, pointer type touch).
class FirefoxSession extends Session {
  static async open(viewport) {
    const puppeteer = require('puppeteer-core');
    const screen = await startDisplay(1280, 1024, false);
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'selkora-firefox-'));
    let browser;
    try {
      browser = await puppeteer.launch({ browser: 'firefox', executablePath: which('firefox-esr'), headless: true,
        userDataDir: profile, timeout: 90000, env: { ...process.env, DISPLAY: screen.display },
        extraPrefsFirefox: {
          // Quiet: no update, telemetry or remote-settings traffic.
          'app.update.enabled': false, 'datareporting.policy.dataSubmissionEnabled': false,
          'toolkit.telemetry.enabled': false, 'network.captive-portal-service.enabled': false,
          // The Firefox default: Web Audio waits for a person's gesture.
          'media.autoplay.default': 1, 'media.autoplay.blocking_policy': 0,
        } });
    } catch (e) {
      await screen.close();
      throw e;
    }
    const page = (await browser.pages())[0] || await browser.newPage();
    await page.setViewport({ ...viewport, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    const s = new FirefoxSession();
    Object.assign(s, { engine: 'Firefox', browser, page, screen, profile, version: await browser.version() });
    return s;
  }

  async evaluate(source, ...args) {
    // Sent as BiDi script.callFunction without user activation.
    return this.page.evaluate(`(${source})(...${JSON.stringify(args)})`);
  }

  goto(url) { return this.page.goto(url); }
  reload() { return this.page.reload(); }
  // A page restored from the back/forward cache sends no load event, which
  // puppeteer's goBack waits for; the caller waits for the page itself.
  async back() {
    const going = this.page.goBack().catch(() => null);
    await Promise.race([going, sleep(3000)]);
  }
  setViewport(viewport) { return this.page.setViewport({ ...viewport, deviceScaleFactor: 2, hasTouch: true, isMobile: true }); }
  screenshot(file) { return this.page.screenshot({ path: file }); }

  async touch(kind, at) {
    const t = this.page.touchscreen;
    if (kind === 'down') this.active = await t.touchStart(at.x, at.y);
    else if (kind === 'move') await t.touchMove(at.x, at.y);
    else await t.touchEnd();
  }

  async close() {
    await this.browser.close().catch(() => {});
    await this.screen.close();
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// WebKitGTK: the MiniBrowser over classic WebDriver, with a real mouse
// (WebKitGTK's driver has no touch screen). Its window fills a virtual
// display sized so that the page below the toolbar is the phone's screen.
class WebKitSession extends Session {
  static toolbar = null;  // the MiniBrowser's toolbar height, measured once

  static async open(viewport) {
    const measured = WebKitSession.toolbar;
    const s = await WebKitSession.start(viewport, measured === null ? 40 : measured);
    if (measured !== null) return s;
    const inner = await s.evaluate('() => innerHeight');
    WebKitSession.toolbar = 40 + viewport.height - inner;
    if (inner === viewport.height) return s;
    await s.close();
    return WebKitSession.start(viewport, WebKitSession.toolbar);
  }

  static async start(viewport, toolbar) {
    const screen = await startDisplay(viewport.width, viewport.height + toolbar, true);
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore',
      env: { ...process.env, DISPLAY: screen.display } });
    const s = new WebKitSession();
    Object.assign(s, { engine: 'WebKit', screen, driver, base: `http://127.0.0.1:${port}` });
    try {
      let session;
      for (let i = 0; ; ++i) {
        try {
          session = await s.send('POST', '/session', { capabilities: { alwaysMatch: {
            browserName: 'MiniBrowser', 'webkitgtk:browserOptions': {
              binary: miniBrowser(), args: ['--automation'] } } } });
          break;
        } catch (e) {
          if (i >= 50 || !/fetch failed|ECONNREFUSED/.test(String(e.cause || e))) throw e;
          await sleep(100);
        }
      }
      s.id = session.sessionId;
      s.version = `WebKitGTK ${session.capabilities.browserVersion}`;
      await s.send('POST', `/session/${s.id}/timeouts`, { script: 60000, pageLoad: 120000 });
    } catch (e) {
      await s.close();
      throw e;
    }
    return s;
  }

  async send(method, where, body) {
    const r = await fetch(this.base + where, { method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body) });
    const j = await r.json();
    if (!r.ok) throw new Error(`WebKit: ${where}: ${j.value && (j.value.message || j.value.error)}`);
    return j.value;
  }

  async evaluate(source, ...args) {
    const out = await this.send('POST', `/session/${this.id}/execute/async`, { args, script: `
      const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${source})(...Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ value }), (e) => done({ error: String(e && e.stack || e) }));` });
    if (out && out.error) throw new Error(`WebKit: ${out.error}`);
    return out && out.value;
  }

  goto(url) { return this.send('POST', `/session/${this.id}/url`, { url }); }
  reload() { return this.send('POST', `/session/${this.id}/refresh`, {}); }
  back() { return this.send('POST', `/session/${this.id}/back`, {}); }

  async screenshot(file) {
    fs.writeFileSync(file, Buffer.from(await this.send('GET', `/session/${this.id}/screenshot`), 'base64'));
  }

  // One mouse: a second finger is not something it can give.
  async touch(kind, at) {
    const move = { type: 'pointerMove', x: Math.round(at.x), y: Math.round(at.y), origin: 'viewport', duration: 0 };
    const actions = kind === 'down' ? [move, { type: 'pointerDown', button: 0 }]
      : kind === 'move' ? [move] : [move, { type: 'pointerUp', button: 0 }];
    await this.send('POST', `/session/${this.id}/actions`, { actions: [{ type: 'pointer', id: 'mouse',
      parameters: { pointerType: 'mouse' }, actions }] });
  }

  async close() {
    if (this.id) await this.send('DELETE', `/session/${this.id}`).catch(() => {});
    if (this.driver && this.driver.exitCode === null) {
      await new Promise((resolve) => { this.driver.once('exit', resolve); this.driver.kill(); });
    }
    await this.screen.close();
  }
}

const ENGINES = { chromium: ChromiumSession, firefox: FirefoxSession, webkit: WebKitSession };

// What each engine needs on this machine, or why it cannot run here.
function missing(name) {
  const need = { chromium: ['chromium'], firefox: ['firefox-esr', 'Xvfb'],
    webkit: ['WebKitWebDriver', 'Xvfb', 'matchbox-window-manager'] }[name];
  const absent = need.filter((n) => !which(n));
  if (name === 'webkit' && !miniBrowser()) absent.push('MiniBrowser');
  return absent.length ? `not installed: ${absent.join(', ')} (tools/install-web-deps)` : '';
}

module.exports = { ENGINES, missing, decodePng, sleep };
