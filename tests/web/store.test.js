// Two tabs of one browser share the saved store in IndexedDB: the later tab
// plays level 1 and saves (1, 2) while the earlier one sits on the main menu;
// when the earlier one saves afterwards (going to the background), the
// progress stays (1, 2), and a reload of it finds level 2 to play.
//
//   SELKORA_WEB_SITE   the built site (default build-web/site)
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const site = process.env.SELKORA_WEB_SITE || path.join(root, 'build-web', 'site');
const DESIGN = { w: 768, h: 1024 };
const FRAME_TIMEOUT_MS = 120000;
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream' };

// The page-opening helpers below follow browser.test.js.
function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Runs in every page before the game: the replay clock, moved on by every touch.
function clockScript() {
  window.selkoraReplay = { clock: 0, target: undefined };
  const touched = () => {
    const r = window.selkoraReplay;
    r.clock = Math.max(r.clock, (window.Module && Module.selkoraFrames) || 0);
  };
  for (const t of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) document.addEventListener(t, touched, true);
}

// Plays replay lines in one page by real touches, timed by the game's own frames.
async function playReplay(page, text) {
  const cdp = await page.context().newCDPSession(page);
  const box = await page.locator('#canvas').boundingBox();
  const scale = Math.min(box.width / DESIGN.w, box.height / DESIGN.h);
  const toPage = (x, y) => ({ x: box.x + (box.width - DESIGN.w * scale) / 2 + x * scale,
    y: box.y + (box.height - DESIGN.h * scale) / 2 + (DESIGN.h - y) * scale });
  const waitFrames = (n) => page.waitForFunction((frames) => {
    const r = window.selkoraReplay;
    if (r.target === undefined) r.target = r.clock + frames;
    if ((Module.selkoraFrames || 0) < r.target) return false;
    r.clock = r.target;
    r.target = undefined;
    return true;
  }, n, { polling: 'raf', timeout: FRAME_TIMEOUT_MS });
  const fingers = new Map();
  for (const line of text.split('\n')) {
    const [cmd, ...args] = line.replace(/#.*/, '').trim().split(/\s+/);
    if (!cmd || cmd === 'screenshot') continue;
    if (cmd === 'wait') await waitFrames(Math.ceil(Number(args[0]) * 60 - 1e-9));
    else if (cmd === 'frames') await waitFrames(Number(args[0]));
    else {
      const id = Number(args[2] || 0), at = toPage(Number(args[0]), Number(args[1]));
      let type, touchPoints;
      if (cmd === 'down' || cmd === 'move') {
        fingers.set(id, at);
        type = cmd === 'down' ? 'touchStart' : 'touchMove';
        touchPoints = [...fingers].map(([fid, p]) => ({ x: p.x, y: p.y, id: fid }));
      } else {
        fingers.delete(id);
        type = cmd === 'up' ? 'touchEnd' : 'touchCancel';
        touchPoints = [{ x: at.x, y: at.y, id }];
      }
      await cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
    }
  }
}

// "Get_Level,Get_Current_Level" in IndexedDB's copy of the store, or null.
function savedPair(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('/selkora');
    open.onerror = () => resolve(null);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(null); return; }
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/selkora/selkora.store');
      get.onsuccess = () => {
        db.close();
        const text = get.result && get.result.contents ? new TextDecoder().decode(get.result.contents) : '';
        const value = (key) => ((text.split('\n').find((l) => l.startsWith(key + '\ti\t')) || '').split('\t')[2]);
        resolve(text ? `${value('Get_Level')},${value('Get_Current_Level')}` : null);
      };
      get.onerror = () => { db.close(); resolve(null); };
    };
  }));
}

async function waitForPair(page, want) {
  let got = null;
  for (let i = 0; i < 100 && got !== want; ++i) {
    got = await savedPair(page);
    if (got !== want) await page.waitForTimeout(100);
  }
  return got;
}

let server, browser, context;

test.before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'selkora.wasm')), `no web build in ${site} (run tools/web/build)`);
  server = await serve(site);
  browser = await chromium.launch({
    executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic'],
  });
  context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 1,
    hasTouch: true, isMobile: true });
  await context.route((url) => !url.href.startsWith(`http://127.0.0.1:${server.address().port}/`),
    (route) => route.abort());
  await context.addInitScript(clockScript);
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

async function openTab() {
  const page = await context.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => Module.selkoraFirstFrameMs !== undefined, null, { timeout: 60000 });
  return { page, log };
}

test('a tab left open never undoes the progress another tab saved', async () => {
  const earlier = await openTab();
  assert.equal(await waitForPair(earlier.page, '0,1'), '0,1', 'the first run saved its defaults');

  const later = await openTab();
  await playReplay(later.page, fs.readFileSync(path.join(root, 'tests', 'data', 'level1.replay'), 'utf8'));
  assert.ok(later.log.includes('Current_Level_Int==================2'), later.log.join('\n'));
  assert.equal(await waitForPair(later.page, '1,2'), '1,2');

  // The earlier tab, still holding (0, 1) in memory, saves on going to the background.
  const syncs = await earlier.page.evaluate(() => Module.selkoraStoreSyncs);
  await earlier.page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await earlier.page.waitForFunction((n) => Module.selkoraStoreSyncs > n, syncs, { timeout: 10000 });
  assert.equal(await savedPair(earlier.page), '1,2', 'the earlier tab wrote its stale copy back');

  await earlier.page.reload();
  earlier.log.length = 0;
  await earlier.page.waitForFunction(() => Module.selkoraFirstFrameMs !== undefined, null, { timeout: 60000 });
  assert.ok(earlier.log.includes('Get_Level============================================1'), earlier.log.join('\n'));
  for (const tab of [earlier, later]) assert.deepEqual(tab.log.filter((l) => l.startsWith('pageerror')), []);
});
