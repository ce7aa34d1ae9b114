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
const path = require('node:path');

const { root, site, serve, launch } = require('./phone.js');
const { parseReplay, Player, savedPair, clockScript } = require('./replay_player.js');

// Plays a replay's touches in one page (its screenshots are not wanted here).
async function playReplay(page, text) {
  const cdp = await page.context().newCDPSession(page);
  const player = new Player(page, cdp, await page.locator('#canvas').boundingBox());
  await player.play(parseReplay(text).filter(([cmd]) => cmd !== 'screenshot'), async () => {});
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
  browser = await launch();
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
