// The saved progress in the browser: tabs of one browser share it in
// IndexedDB and never take each other's progress away; a failed write, site
// data cleared while the game runs and a browser without IndexedDB lose no
// level that memory still holds; the page asks to keep its storage; and the
// page's own policy lets only the site's files run.
//
//   SELKORA_WEB_SITE   the built site (default build-web/site)
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { root, site, serve, launch, setHidden } = require('./phone.js');
const { parseReplay, Player, savedPair, clockScript } = require('./replay_player.js');

const replay = (name) => parseReplay(fs.readFileSync(path.join(root, 'tests', 'data', name), 'utf8'))
  .filter(([cmd]) => cmd !== 'screenshot');

// Plays replay commands' touches in one page.
async function play(page, commands) {
  const cdp = await page.context().newCDPSession(page);
  const player = new Player(page, cdp, await page.locator('#canvas').boundingBox());
  await player.play(commands, async () => {});
}

async function waitForPair(page, want) {
  let got = null;
  for (let i = 0; i < 100 && got !== want; ++i) {
    got = await savedPair(page);
    if (got !== want) await page.waitForTimeout(100);
  }
  return got;
}

async function waitForLine(tab, line, timeout = 10000) {
  for (const end = Date.now() + timeout; Date.now() < end && !tab.log.some((l) => l.includes(line));) {
    await tab.page.waitForTimeout(100);
  }
  return tab.log.some((l) => l.includes(line));
}

let server, browser;

test.before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'selkora.wasm')), `no web build in ${site} (run tools/web/build)`);
  server = await serve(site);
  browser = await launch();
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// A browser profile of its own (its own IndexedDB) with the replay clock in every page.
async function freshContext() {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 1,
    hasTouch: true, isMobile: true });
  await context.route((url) => !url.href.startsWith(server.url), (route) => route.abort());
  await context.addInitScript(clockScript);
  return context;
}

async function openTab(context, beforeLoad) {
  const page = await context.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`pageerror: ${e.message}`));
  if (beforeLoad) await beforeLoad(page);
  await page.goto(server.url);
  await waitGame(page);
  return { page, log };
}

function waitGame(page) {
  return page.waitForFunction(() => window.Module && Module.selkoraFirstFrameMs !== undefined, null,
    { timeout: 60000 });
}

// Reloads the tab: the game starts with Get_Level at `level`.
async function startsAtLevel(tab, level) {
  tab.log.length = 0;
  await tab.page.reload();
  await waitGame(tab.page);
  assert.ok(tab.log.includes(`Get_Level============================================${level}`), tab.log.join('\n'));
}

const errors = (tab) => tab.log.filter((l) => l.startsWith('pageerror'));
const syncs = (tab) => tab.page.evaluate(() => Module.selkoraStoreSyncs);

test('a tab left open never undoes the progress another tab saved', async () => {
  const context = await freshContext();
  const earlier = await openTab(context);
  assert.equal(await waitForPair(earlier.page, '0,1'), '0,1', 'the first run saved its defaults');

  const later = await openTab(context);
  await play(later.page, replay('level1.replay'));
  assert.ok(later.log.includes('Current_Level_Int==================2'), later.log.join('\n'));
  assert.equal(await waitForPair(later.page, '1,2'), '1,2');

  // The earlier tab, still holding (0, 1) in memory, saves on going to the background.
  const before = await syncs(earlier);
  await setHidden(earlier.page, true);
  await earlier.page.waitForFunction((n) => Module.selkoraStoreSyncs > n, before, { timeout: 10000 });
  assert.equal(await savedPair(earlier.page), '1,2', 'the earlier tab wrote its stale copy back');

  await startsAtLevel(earlier, 1);
  for (const tab of [earlier, later]) assert.deepEqual(errors(tab), []);
  await context.close();
});

// The start-up's own saves wait for the turn after the first frame; a page
// closed at once, first run or not, still leaves the progress as it was, and
// the next start finds it.
test('a page closed right after its first frame keeps what was saved before it', async () => {
  const context = await freshContext();
  const first = await openTab(context);
  await first.page.close();  // a first run closed at once: nothing of a child's yet
  const tab = await openTab(context);
  assert.equal(await waitForPair(tab.page, '0,1'), '0,1', 'a first run saves its defaults soon after its first frame');
  await play(tab.page, replay('level1.replay'));
  assert.equal(await waitForPair(tab.page, '1,2'), '1,2');
  await tab.page.close();
  for (let i = 0; i < 3; ++i) {
    const closed = await openTab(context);
    assert.ok(closed.log.includes('Get_Level============================================1'), closed.log.join('\n'));
    assert.deepEqual(errors(closed), []);
    await closed.page.close();
  }
  const again = await openTab(context);
  assert.equal(await waitForPair(again.page, '1,2'), '1,2');
  assert.ok(again.log.includes('Get_Level============================================1'), again.log.join('\n'));
  await context.close();
});

// Two tabs wait while a third plays levels 1 and 2 to (2, 3); then each of
// them finishes level 1. One hears of the other tab's save at once; the other
// has no BroadcastChannel (older Safari) and learns it only when it saves.
test('a stale tab that finishes a lower level keeps the furthest progress and shows it', async () => {
  const context = await freshContext();
  const told = await openTab(context);
  const deaf = await openTab(context, (page) => page.addInitScript(() => { delete window.BroadcastChannel; }));
  assert.equal(await waitForPair(told.page, '0,1'), '0,1');

  const player = await openTab(context);
  await play(player.page, replay('level2.replay'));
  assert.ok(player.log.includes('Current_Level_Int==================3'), player.log.join('\n'));
  assert.equal(await waitForPair(player.page, '2,3'), '2,3');

  await Promise.all([play(told.page, replay('level1.replay')), play(deaf.page, replay('level1.replay'))]);
  // Each tab's copy after its level 1 has run (the deaf one's save pulls, merges and finds nothing to push).
  await deaf.page.waitForTimeout(2000);
  assert.equal(await savedPair(told.page), '2,3', 'a stale tab took the progress back');

  // The told tab knew before it finished: no save of its own, and the level
  // select it went back to showed level 3 open.
  assert.ok(told.log.includes('Else in level SCreen'), told.log.join('\n'));
  assert.ok(!told.log.includes('Current_Level_Int==================2'), told.log.join('\n'));
  assert.equal(told.log.filter((l) => /^go to in level no|^Go to in level no/.test(l)).pop(), 'Go to in level no 3');

  // The deaf tab saved (1, 2) into its own folder; the merge kept (2, 3), and
  // the next level select it opens (level 1 again, then its level button) shows it.
  assert.ok(deaf.log.includes('Current_Level_Int==================2'), deaf.log.join('\n'));
  deaf.log.length = 0;
  await play(deaf.page, parseReplay('wait 2\ndown 310 118\nframes 1\nup 310 118\nwait 3\n' +
    'down 680 860\nframes 1\nup 680 860\nwait 2\n'));
  assert.ok(deaf.log.includes('Go to in level no 3'), deaf.log.join('\n'));
  for (const tab of [told, deaf, player]) assert.deepEqual(errors(tab), []);
  await context.close();
});

// A full device: every put fails while level 1 saves. The keys wait; once the
// browser takes writes again, going to the background pushes them.
test('a failed IndexedDB write is kept and written once the browser takes writes again', async () => {
  const context = await freshContext();
  const tab = await openTab(context);
  assert.equal(await waitForPair(tab.page, '0,1'), '0,1');
  await tab.page.evaluate(() => {
    window.realPut = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function () {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  });
  await play(tab.page, replay('level1.replay'));
  assert.ok(tab.log.includes('Current_Level_Int==================2'), tab.log.join('\n'));
  assert.ok(await waitForLine(tab, 'cannot save the store to IndexedDB'), tab.log.join('\n'));
  assert.equal(await savedPair(tab.page), '0,1');

  await tab.page.evaluate(() => { IDBObjectStore.prototype.put = window.realPut; });
  await setHidden(tab.page, true);
  assert.equal(await waitForPair(tab.page, '1,2'), '1,2', 'the waiting keys were never written');
  await setHidden(tab.page, false);
  await tab.page.waitForTimeout(500);
  assert.equal(await savedPair(tab.page), '1,2');

  await startsAtLevel(tab, 1);
  assert.deepEqual(errors(tab), []);
  await context.close();
});

test('site data cleared while the game runs is written again from memory', async () => {
  const context = await freshContext();
  const tab = await openTab(context);
  assert.equal(await waitForPair(tab.page, '0,1'), '0,1');
  const level1 = replay('level1.replay');
  const half = Math.floor(level1.length / 2);
  await play(tab.page, level1.slice(0, half));
  const cdp = await context.newCDPSession(tab.page);
  await cdp.send('Storage.clearDataForOrigin', { origin: server.url.replace(/\/$/, ''), storageTypes: 'indexeddb' });
  assert.equal(await savedPair(tab.page), null, 'the data was cleared');
  await play(tab.page, level1.slice(half));
  assert.ok(tab.log.includes('Current_Level_Int==================2'), tab.log.join('\n'));
  assert.equal(await waitForPair(tab.page, '1,2'), '1,2', tab.log.join('\n'));

  await startsAtLevel(tab, 1);
  assert.deepEqual(errors(tab), []);
  await context.close();
});

test('without IndexedDB the game plays from memory and says once that progress is not kept', async () => {
  const context = await freshContext();
  const tab = await openTab(context, (page) => page.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
  }));
  await play(tab.page, replay('level1.replay'));
  assert.ok(tab.log.includes('Current_Level_Int==================2'), tab.log.join('\n'));
  const said = tab.log.filter((l) => /IndexedDB|not be kept/.test(l));
  assert.equal(said.length, 1, said.join('\n'));
  assert.match(said[0], /progress will not be kept/);
  assert.deepEqual(errors(tab), []);
  await context.close();
});

// The page's policy: the game plays level 1 under it, saving and asking the
// browser to keep its storage; a script injected inline is refused.
test('under its strict policy the page plays, asks to keep the progress, and refuses an inline script', async () => {
  const context = await freshContext();
  await context.addInitScript(() => {
    window.selkoraRefused = [];
    document.addEventListener('securitypolicyviolation', (e) => window.selkoraRefused.push(e.violatedDirective));
    window.selkoraPersistAsked = 0;
    navigator.storage.persisted = () => Promise.resolve(false);
    navigator.storage.persist = () => { window.selkoraPersistAsked++; return Promise.resolve(false); };
  });
  const tab = await openTab(context);
  await play(tab.page, replay('level1.replay'));
  assert.ok(tab.log.includes('Current_Level_Int==================2'), tab.log.join('\n'));
  assert.equal(await waitForPair(tab.page, '1,2'), '1,2');
  assert.ok(await waitForLine(tab, 'persistent storage: not granted'), tab.log.join('\n'));
  assert.equal(await tab.page.evaluate(() => window.selkoraPersistAsked), 1);
  assert.deepEqual(await tab.page.evaluate(() => window.selkoraRefused), [], 'the game itself broke the policy');

  await tab.page.evaluate(() => {
    const s = document.createElement('script');
    s.textContent = 'window.selkoraInjected = true;';
    document.body.appendChild(s);
  });
  await tab.page.waitForFunction(() => window.selkoraRefused.length > 0, null, { timeout: 5000 }).catch(() => {});
  assert.equal(await tab.page.evaluate(() => window.selkoraInjected), undefined, 'the inline script ran');
  assert.deepEqual(await tab.page.evaluate(() => window.selkoraRefused.map((d) => d.split(' ')[0])), ['script-src-elem']);
  assert.deepEqual(errors(tab), []);
  await context.close();
});
