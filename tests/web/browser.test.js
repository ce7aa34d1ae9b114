// Plays the web build in Debian's Chromium as a phone would: a portrait,
// touch-enabled page, real touch events (CDP Input.dispatchTouchEvent).
// It plays level 1 from the main menu to its end with the touches of
// tests/data/level1.replay, checks that the progress reached IndexedDB,
// reloads, and finds level 2 open. Screenshots land in SELKORA_WEB_SHOTS.
//
//   SELKORA_WEB_SITE   the built site (default build-web/site)
//   SELKORA_WEB_SHOTS  where screenshots go (default build-web/test-shots)
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { root, site, serve, launch } = require('./phone.js');
const { parseReplay, Player, readSavedStore, savedInt, clockScript } = require('./replay_player.js');

const shots = process.env.SELKORA_WEB_SHOTS || path.join(root, 'build-web', 'test-shots');

let server, browser, context, page, cdp, log = [];
const firstFrameMs = [];

async function openGame() {
  log = [];
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => Module.selkoraFirstFrameMs !== undefined, null, { timeout: 60000 });
  firstFrameMs.push(await page.evaluate(() => Module.selkoraFirstFrameMs));
  return new Player(page, cdp, await page.locator('#canvas').boundingBox());
}

function shoot(name) { return page.screenshot({ path: path.join(shots, name) }); }

test.before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'selkora.wasm')), `no web build in ${site} (run tools/web/build)`);
  fs.mkdirSync(shots, { recursive: true });
  server = await serve(site);
  browser = await launch();
  context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2,
    hasTouch: true, isMobile: true });
  // Nothing but the local server is ever reached (the share page included).
  await context.route((url) => !url.href.startsWith(`http://127.0.0.1:${server.address().port}/`),
    (route) => route.abort());
  await context.addInitScript(clockScript);
  page = await context.newPage();
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
  cdp = await context.newCDPSession(page);
});

test.after(async () => {
  if (firstFrameMs.length) console.log(`# first frame after ${firstFrameMs.map(Math.round).join(' ms, ')} ms`);
  if (browser) await browser.close();
  if (server) server.close();
});

test('a first run plays level 1 by touches to its end and saves the progress', async () => {
  const player = await openGame();
  assert.ok(log.includes('Get_Level============================================0'), log.join('\n'));
  assert.ok(log.includes('host: ShowBannerAd 1'), 'the main menu asks the host for a banner');
  const replay = parseReplay(fs.readFileSync(path.join(root, 'tests', 'data', 'level1.replay'), 'utf8'));
  await player.play(replay, (name) => shoot(name));
  assert.ok(log.includes('Current_Level_Int==================2'), log.join('\n'));
  assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
  // The flush at the level's end reaches IndexedDB without a reload or a hidden tab.
  let saved = null;
  const done = () => savedInt(saved, 'Get_Level') === 1 && savedInt(saved, 'Get_Current_Level') === 2;
  for (let i = 0; i < 100 && !done(); ++i) {
    saved = await readSavedStore(page);
    if (!done()) await page.waitForTimeout(100);
  }
  assert.ok(done(), `IndexedDB holds:\n${saved}`);
});

test('after a reload the progress is kept: level 2 opens from the level select', async () => {
  const player = await openGame();
  assert.ok(log.includes('Get_Level============================================1'), log.join('\n'));
  await player.play(parseReplay(`
    wait 5.8
    down 580 323
    frames 1
    up 580 323
    frames 1
    wait 5.2
    screenshot reload_level_select.png
    down 408 260
    frames 1
    up 408 260
    frames 1
    wait 1
    screenshot reload_level2.png`), (name) => shoot(name));
  assert.ok(log.includes('go to in level no 2'), log.join('\n'));
});

test('two fingers and the mouse each reach the game at their own design points', async () => {
  const player = await openGame();
  // On the main menu, away from its buttons; the menu logs where each touch ended.
  await player.play(parseReplay(`
    wait 0.5
    down 100 900 1
    frames 1
    down 700 600 2
    frames 2
    move 650 650 2
    frames 1
    up 650 650 2
    frames 1
    up 100 900 1
    frames 2`), () => {});
  const at = player.toPage(200, 800);
  await page.mouse.click(at.x, at.y);
  await player.waitFrames(3);
  const ends = log.filter((l) => l.startsWith('Width=')).map((l) => l.match(/[-\d.]+/g).map(Number));
  assert.equal(ends.length, 3, log.join('\n'));
  const expected = [[650, 650], [100, 900], [200, 800]];
  // One page pixel is 768/390 design points, so a point lands within a pixel or two of its target.
  ends.forEach(([x, y], i) => {
    assert.ok(Math.abs(x - expected[i][0]) <= 4 && Math.abs(y - expected[i][1]) <= 4,
      `touch ${i} ended at (${x}, ${y}), expected (${expected[i]})`);
  });
});

test('going to another tab sends the game to the background and back at once', async () => {
  await openGame();
  const frames = () => page.evaluate(() => Module.selkoraFrames);
  const hide = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const syncs = await page.evaluate(() => Module.selkoraStoreSyncs);
  await hide(true);
  const stopped = await frames();
  await page.waitForTimeout(300);
  assert.equal(await frames(), stopped, 'no frame is stepped while the tab is hidden');
  // The flush on entering the background is copied to IndexedDB.
  await page.waitForFunction((n) => Module.selkoraStoreSyncs > n, syncs, { timeout: 5000 });
  await hide(false);
  await page.waitForFunction((f) => Module.selkoraFrames > f + 5, stopped, { timeout: 10000 });
});

test('the share page opens only after a grown-up answers the sum', async () => {
  await openGame();
  await page.evaluate(() => {
    window.opened = [];
    window.open = (url) => { window.opened.push(url); return null; };
    Module.selkoraAskGrownUp('https://twitter.com/intent/tweet?text=Selkora', 'Share');
  });
  const tap = async (sel) => {
    const b = await page.locator(sel).boundingBox();
    await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
  };
  await shoot('share_gate.png');
  // A plain tap on OK, with nothing answered, closes the gate and opens nothing.
  await tap('#grown-up-ok');
  assert.equal(await page.locator('#grown-up-gate').count(), 0);
  assert.deepEqual(await page.evaluate(() => window.opened), []);

  await page.evaluate(() => Module.selkoraAskGrownUp('https://twitter.com/intent/tweet?text=Selkora', 'Share'));
  const [a, b] = (await page.locator('#grown-up-sum').textContent()).match(/\d+/g).map(Number);
  for (const d of String(a + b)) await tap(`#grown-up-key-${d}`);
  await tap('#grown-up-ok');
  assert.deepEqual(await page.evaluate(() => window.opened), ['https://twitter.com/intent/tweet?text=Selkora']);
});

test('the grown-ups corner opens through its gate and its switch is saved', async () => {
  const player = await openGame();
  const tapAt = (x, y) => `down ${x} ${y}\nframes 1\nup ${x} ${y}\nframes 1\n`;
  // A two-second press on the main menu's top left corner opens the gate.
  const press = 'wait 1\ndown 40 990\nwait 2.2\nup 40 990\nframes 1\nwait 0.3\n';
  const sum = () => log.filter((l) => l.startsWith("Grown-ups' corner: ")).pop().match(/\d+/g).map(Number);
  await player.play(parseReplay(press), () => {});
  // A wrong answer closes it.
  const [a0, b0] = sum();
  const keys = { 0: [384, 115] };
  for (let d = 1; d <= 9; ++d) keys[d] = [[214, 384, 554][(d - 1) % 3], [460, 345, 230][Math.floor((d - 1) / 3)]];
  const typed = (n) => [...String(n)].map((d) => tapAt(...keys[d])).join('wait 0.1\n');
  await player.play(parseReplay(typed(a0 + b0 + 1) + tapAt(554, 115) + 'wait 0.3\n'), () => {});
  assert.ok(!log.includes("Grown-ups' corner open"), log.join('\n'));

  await player.play(parseReplay('wait 0.5\n' + press), () => {});
  const [a, b] = sum();
  await player.play(parseReplay(typed(a + b) + tapAt(554, 115) + 'wait 0.3\n'), () => {});
  assert.ok(log.includes("Grown-ups' corner open"), log.join('\n'));
  // Tap to place on: saved under its own key, in IndexedDB without a reload.
  await player.play(parseReplay(tapAt(590, 770) + 'wait 0.5\nscreenshot corner_open.png\n'), (name) => shoot(name));
  const on = (text) => (text || '').split('\n').includes('Setting_Tap_To_Place\tb\t1');
  let saved = null;
  for (let i = 0; i < 100 && !on(saved); ++i) {
    saved = await readSavedStore(page);
    if (!on(saved)) await page.waitForTimeout(100);
  }
  assert.ok(on(saved), `IndexedDB holds:\n${saved}`);
  // And off again, as the next player would find it.
  await player.play(parseReplay(tapAt(590, 770) + 'wait 0.3\n' + tapAt(100, 950) + 'wait 0.3\n'), () => {});
  assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
});
