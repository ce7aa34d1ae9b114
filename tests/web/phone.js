// What the phone-app tests share: the site served from a folder that a test
// may swap for another build, Debian's Chromium with a phone's screen, and
// the game's first frame. Not a test file itself (tools/test-web runs *.test.js).
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const site = process.env.SELKORA_WEB_SITE || path.join(root, 'build-web', 'site');
const shots = process.env.SELKORA_WEB_SHOTS || path.join(root, 'build-web', 'test-shots');
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png' };

// Serves server.dir, which a test may point at another build; every answer
// is counted by file name in server.hits. With server.offline set the
// network is gone: every connection is dropped unanswered, and what was asked
// for is listed in server.refused. Nothing is kept in the browser's HTTP
// cache unless `cacheControl` says so ("no-cache", as tools/web/serve sends,
// lets a page that is left stay in the back/forward cache).
function serve(dir, cacheControl = 'no-store') {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (server.offline) {
      server.refused.push(name);
      req.socket.destroy();
      return;
    }
    const file = path.join(server.dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(server.dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    server.hits[path.basename(file)] = (server.hits[path.basename(file)] || 0) + 1;
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': cacheControl });
    fs.createReadStream(file).pipe(res);
  });
  server.dir = dir;
  server.hits = {};
  server.offline = false;
  server.refused = [];
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.url = `http://127.0.0.1:${server.address().port}/`;
    resolve(server);
  }));
}

const chromiumPath = () => execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const ARGS = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-quic'];

function launch(extraArgs = []) {
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args: [...ARGS, ...extraArgs] });
}

// A profile on disk: Chromium treats a context without one as incognito,
// where no web app can be installed.
async function launchProfile() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'selkora-profile-'));
  const context = await chromium.launchPersistentContext(dir, { executablePath: chromiumPath(), headless: true,
    args: ARGS, ...PHONE });
  return { context, close: async () => { await context.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

// Collects the page's console and errors into log (an array the caller keeps).
function record(page, log) {
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
}

async function waitFirstFrame(page) {
  await page.waitForFunction(() => window.Module && Module.selkoraFirstFrameMs !== undefined, null,
    { timeout: 60000 });
  return page.evaluate(() => Module.selkoraFirstFrameMs);
}

// Until the service worker holds the whole build and controls the page.
async function waitOffline(page) {
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(reg && reg.active && reg.active.state === 'activated');
  }, null, { timeout: 60000, polling: 100 });
}

// The built site copied into a new folder named after `name`, without the
// precompressed copies (FILE.gz, FILE.br): a copy that changes a file would
// leave them stale, and the tests' server does not send them.
function copySite(name, from = site) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `selkora-${name}-`));
  for (const f of fs.readdirSync(from)) if (!/\.(gz|br)$/.test(f)) fs.copyFileSync(path.join(from, f), path.join(dir, f));
  return dir;
}

function shoot(page, name) {
  fs.mkdirSync(shots, { recursive: true });
  return page.screenshot({ path: path.join(shots, name) });
}

module.exports = { root, site, PHONE, serve, copySite, launch, launchProfile, record, waitFirstFrame, waitOffline, shoot };

// Design point (768 x 1024, origin bottom left) to page point, through the letterbox in the canvas box.
function designToPage(box, x, y) {
  const scale = Math.min(box.width / 768, box.height / 1024);
  const left = box.x + (box.width - 768 * scale) / 2;
  const top = box.y + (box.height - 1024 * scale) / 2;
  return { x: left + x * scale, y: top + (1024 - y) * scale };
}

// One finger down and up at a page point, as a phone's touch screen sends it.
async function tap(cdp, at, holdMs = 0) {
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y }] });
  if (holdMs) await new Promise((r) => setTimeout(r, holdMs));
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// Pretends the tab went to the background or came back, as the browser tells a page.
function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

module.exports.designToPage = designToPage;
module.exports.tap = tap;
module.exports.setHidden = setHidden;

// Registers the hooks that serve the built site and start Chromium for a test
// file; the returned object holds both once the file's tests run.
function useSite(chromiumArgs = []) {
  const test = require('node:test');
  const assert = require('node:assert/strict');
  const shared = { server: null, browser: null };
  test.before(async () => {
    assert.ok(fs.existsSync(path.join(site, 'sw.js')), `no web build in ${site} (run tools/web/build)`);
    shared.server = await serve(site);
    shared.browser = await launch(chromiumArgs);
  });
  test.after(async () => {
    if (shared.browser) await shared.browser.close();
    if (shared.server) shared.server.close();
  });
  return shared;
}

module.exports.useSite = useSite;
