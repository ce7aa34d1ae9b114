// The web build as a phone app: installable, playing offline, updated whole,
// sound from the first tap, no browser gestures over the game, inside a
// notched screen's safe area, and the screen kept awake while a child plays.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { root, site, PHONE, copySite, useSite, launchProfile, record, waitFirstFrame, waitOffline, shoot,
  designToPage, tap, setHidden } = require('./phone');

const shared = useSite();

async function phonePage() {
  const context = await shared.browser.newContext(PHONE);
  const page = await context.newPage();
  const log = [];
  record(page, log);
  return { context, page, log, cdp: await context.newCDPSession(page) };
}

// Runs body with the game open on a fresh phone; beforeLoad may set up the phone first.
async function withGame(body, beforeLoad) {
  shared.server.dir = site;
  const phone = await phonePage();
  try {
    if (beforeLoad) await beforeLoad(phone);
    await phone.page.goto(shared.server.url);
    await waitFirstFrame(phone.page);
    await body(phone);
  } finally {
    await phone.context.close();
  }
}

// The palette of assets/ART.md: the app's colours come from the game's art.
const palette = new Set(fs.readFileSync(path.join(root, 'assets', 'ART.md'), 'utf8')
  .match(/`#[0-9A-Fa-f]{6}`/g).map((c) => c.slice(1, -1).toUpperCase()));

test('Chromium finds the page installable, with its manifest and icons', async () => {
  shared.server.dir = site;
  const profile = await launchProfile();
  try {
    const page = profile.context.pages()[0] || await profile.context.newPage();
    const cdp = await profile.context.newCDPSession(page);
    await page.goto(shared.server.url);
    await waitFirstFrame(page);
    await waitOffline(page);
    let errors;
    for (let i = 0; i < 50; ++i) {
      errors = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors;
      if (errors.length === 0) break;
      await page.waitForTimeout(100);
    }
    assert.deepEqual(errors, []);

    const { url, errors: manifestErrors, data } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifestErrors, [], url);
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, 'Selkora');
    assert.ok(manifest.short_name && manifest.short_name.length <= 12, `short name "${manifest.short_name}"`);
    assert.ok(['fullscreen', 'standalone'].includes(manifest.display), manifest.display);
    assert.equal(manifest.orientation, 'portrait');
    for (const key of ['theme_color', 'background_color']) {
      assert.ok(palette.has(manifest[key].toUpperCase()), `${key} ${manifest[key]} is not of the art's palette`);
    }
    const head = await page.evaluate(() => ({
      theme: document.querySelector('meta[name="theme-color"]').content,
      statusBar: document.querySelector('meta[name="apple-mobile-web-app-status-bar-style"]').content,
      touchIcon: document.querySelector('link[rel="apple-touch-icon"]').href,
    }));
    assert.equal(head.theme.toUpperCase(), manifest.theme_color.toUpperCase());
    assert.equal(head.statusBar, 'black-translucent', 'the game reaches under the status bar');

    // Every icon loads at its stated size; the maskable ones and Safari's are
    // opaque to the corner, as a launcher cuts its own shape out of them.
    const icons = [...manifest.icons.map((i) => ({ ...i, src: new URL(i.src, url).href })),
      { src: head.touchIcon, sizes: '180x180', purpose: 'maskable' }];
    for (const size of ['192x192', '512x512']) {
      for (const purpose of ['any', 'maskable']) {
        assert.ok(icons.some((i) => i.sizes === size && i.purpose.split(' ').includes(purpose)), `${purpose} ${size}`);
      }
    }
    for (const icon of icons) {
      const seen = await page.evaluate(async (src) => {
        const bitmap = await createImageBitmap(await (await fetch(src)).blob());
        const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
        c.drawImage(bitmap, 0, 0);
        return { w: bitmap.width, h: bitmap.height, cornerAlpha: c.getImageData(1, 1, 1, 1).data[3],
          centreAlpha: c.getImageData(bitmap.width >> 1, bitmap.height >> 1, 1, 1).data[3] };
      }, icon.src);
      assert.equal(`${seen.w}x${seen.h}`, icon.sizes, icon.src);
      assert.equal(seen.centreAlpha, 255, icon.src);
      if (icon.purpose.includes('maskable')) assert.equal(seen.cornerAlpha, 255, `${icon.src} corner`);
    }
  } finally {
    await profile.close();
  }
});

// The store file as the game writes it, with its count and CRC-32 line.
function storeText(entries) {
  const body = 'selkora-store 1\n' + Object.keys(entries).sort().map((k) => `${k}\t${entries[k]}\n`).join('');
  let crc = ~0;
  for (const byte of Buffer.from(body)) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xEDB88320 & -(crc & 1));
  }
  const hex = ((~crc) >>> 0).toString(16).toUpperCase().padStart(8, '0');
  return `${body}end\t${Object.keys(entries).length}\t${hex}\n`;
}

// Replaces the saved store in IndexedDB (emscripten's IDBFS layout), as an earlier visit would have left it.
function writeSavedStore(page, text) {
  return page.evaluate((contents) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/selkora');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const files = db.transaction('FILE_DATA', 'readwrite').objectStore('FILE_DATA');
      const get = files.get('/selkora/selkora.store');
      get.onsuccess = () => {
        const entry = get.result;
        if (!entry) { db.close(); reject(new Error('no saved store yet')); return; }
        entry.contents = new TextEncoder().encode(contents);
        entry.timestamp = new Date();
        const put = files.put(entry, '/selkora/selkora.store');
        put.onsuccess = () => { db.close(); resolve(); };
        put.onerror = () => { db.close(); reject(put.error); };
      };
    };
  }), text);
}

test('with the network gone a reload starts the game from the offline copy and keeps the progress', async () => {
  await withGame(async ({ context, page, log }) => {
    await waitOffline(page);
    await page.waitForFunction(() => Module.selkoraStoreSyncs > 0, null, { timeout: 10000 });
    await writeSavedStore(page, storeText({ Get_Current_Level: 'i\t4', Get_Level: 'i\t3', isRunMoreThanOnce: 'b\t1' }));

    await context.setOffline(true);
    const fromNetwork = [];
    page.on('response', (r) => { if (!r.fromServiceWorker()) fromNetwork.push(r.url()); });
    page.on('requestfailed', (r) => fromNetwork.push(`${r.url()} failed`));
    log.length = 0;
    await page.reload();
    await waitFirstFrame(page);
    assert.deepEqual(fromNetwork, [], 'everything came from the offline copy');
    assert.ok(log.includes('Get_Level============================================3'), log.join('\n'));
    assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
    await shoot(page, 'offline_menu.png');
  });
});

// A copy of the site with index.html marked by NAME and the service worker
// stamped for it (without the precompressed copies, which the mark would make stale).
function buildCopy(from, name) {
  const dir = copySite(name, from);
  const index = path.join(dir, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>', `<meta name="selkora-build" content="${name}"><title>`));
  require('node:child_process').execFileSync(path.join(root, 'tools', 'web', 'stamp-sw'), [dir], { stdio: 'ignore' });
  return dir;
}

function buildVersion(dir) {
  return JSON.parse(fs.readFileSync(path.join(dir, 'sw.js'), 'utf8').match(/^const BUILD = (.*);$/m)[1]).version;
}

// Asks the browser to look for a new service worker; how its install ended.
function checkForUpdate(page) {
  return page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    await reg.update().catch(() => {});
    const w = reg.installing;
    if (w) {
      await new Promise((resolve) => {
        const done = () => { if (w.state === 'installed' || w.state === 'redundant') resolve(); };
        w.addEventListener('statechange', done);
        done();
      });
    }
    return { installed: w ? w.state : null, waiting: !!reg.waiting, caches: await caches.keys() };
  });
}

const pageBuild = (page) => page.evaluate(() => {
  const m = document.querySelector('meta[name="selkora-build"]');
  return m ? m.content : null;
});

test('a new build replaces the old one whole at the next start, and a half-served one never does', async () => {
  const a = buildCopy(site, 'a');
  const b = buildCopy(site, 'b');
  // Half served: the service worker of build c, but an index.html still of build b.
  const c = buildCopy(site, 'c');
  fs.copyFileSync(path.join(b, 'index.html'), path.join(c, 'index.html'));
  const { context, page, log } = await phonePage();
  try {
    shared.server.dir = a;
    await page.goto(shared.server.url);
    await waitFirstFrame(page);
    await waitOffline(page);
    assert.deepEqual(await page.evaluate(() => caches.keys()), [`selkora-${buildVersion(a)}`]);

    shared.server.dir = c;
    const half = await checkForUpdate(page);
    assert.deepEqual(half, { installed: 'redundant', waiting: false, caches: [`selkora-${buildVersion(a)}`] },
      'a build whose files do not match its hashes is never installed');
    await page.reload();
    await waitFirstFrame(page);
    assert.equal(await pageBuild(page), 'a');

    shared.server.dir = b;
    const whole = await checkForUpdate(page);
    assert.equal(whole.installed, 'installed');
    assert.equal(whole.waiting, true);
    // The running game keeps its build; the next start switches before the game loads.
    assert.equal(await pageBuild(page), 'a');
    log.length = 0;
    await page.reload();
    await page.waitForFunction(() => document.querySelector('meta[name="selkora-build"]').content === 'b',
      null, { timeout: 30000 });
    await waitFirstFrame(page);
    assert.deepEqual(await page.evaluate(() => caches.keys()), [`selkora-${buildVersion(b)}`]);
    // Every file the new cache holds is build b's, byte for byte.
    const held = await page.evaluate(async () => {
      const cache = await caches.open((await caches.keys())[0]);
      const out = {};
      for (const req of await cache.keys()) {
        const digest = await crypto.subtle.digest('SHA-256', await (await cache.match(req)).arrayBuffer());
        out[new URL(req.url).pathname.slice(1)] = Array.from(new Uint8Array(digest), (x) => x.toString(16).padStart(2, '0')).join('');
      }
      return out;
    });
    const expected = {};
    for (const f of fs.readdirSync(b)) {
      if (f !== 'sw.js') expected[f] = crypto.createHash('sha256').update(fs.readFileSync(path.join(b, f))).digest('hex');
    }
    assert.deepEqual(held, expected);
    assert.equal(log.filter((l) => l.startsWith('Get_Level=')).length, 1, 'the game started once, from build b');
  } finally {
    await context.close();
    for (const d of [a, b, c]) fs.rmSync(d, { recursive: true, force: true });
  }
});

test('two fingers spread, a double tap, a long press and a swipe move nothing of the page', async () => {
  await withGame(async ({ page, cdp }) => {
    await page.evaluate(() => {
      window.browserDefaults = [];
      // Listening last, on the way back up: sees whether the page cancelled the browser's default.
      for (const t of ['contextmenu', 'dblclick', 'selectstart']) {
        window.addEventListener(t, (e) => window.browserDefaults.push(`${t}${e.defaultPrevented ? '' : ' NOT cancelled'}`));
      }
  });
  const view = () => page.evaluate(() => ({ scale: visualViewport.scale, top: visualViewport.offsetTop,
    left: visualViewport.offsetLeft, scrollY: window.scrollY, selected: String(getSelection()) }));
  const still = { scale: 1, top: 0, left: 0, scrollY: 0, selected: '' };
  const box = await page.locator('#canvas').boundingBox();
  // Away from the menu's buttons.
  const at = designToPage(box, 100, 900);

  const fingers = (a, b) => [{ x: a, y: 500, id: 1 }, { x: b, y: 500, id: 2 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: fingers(160, 230) });
  for (let d = 1; d <= 8; ++d) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: fingers(160 - 15 * d, 230 + 15 * d) });
    await page.waitForTimeout(16);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.waitForTimeout(300);
  assert.deepEqual(await view(), still, 'after a pinch');

  await tap(cdp, at);
  await page.waitForTimeout(60);
  await tap(cdp, at);
  await page.waitForTimeout(500);
  assert.deepEqual(await view(), still, 'after a double tap');

  await tap(cdp, at, 1200);
  await page.waitForTimeout(300);
  // The mouse's menu too, which Chromium sends as the same event.
  await page.mouse.click(at.x, at.y, { button: 'right' });
  assert.deepEqual(await view(), still, 'after a long press');

  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 200, y: 60 }] });
  for (let y = 100; y <= 600; y += 50) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: 200, y }] });
    await page.waitForTimeout(16);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.waitForTimeout(300);
  assert.deepEqual(await view(), still, 'after a pull down from the top');

  const seen = await page.evaluate(() => window.browserDefaults);
  assert.ok(seen.includes('contextmenu'), `a menu was asked for: ${seen}`);
  assert.deepEqual(seen.filter((s) => s.endsWith('NOT cancelled')), []);
  });
});

test('on a notched phone the game stays inside the safe area, upright and in landscape', async () => {
  const portrait = { top: 47, bottom: 34, left: 0, right: 0 };
  await withGame(async ({ page, cdp, log }) => {
    const layouts = [
      { name: 'phone_portrait.png', viewport: PHONE.viewport, insets: portrait },
      { name: 'phone_landscape.png', viewport: { width: 844, height: 390 }, insets: { top: 0, bottom: 21, left: 47, right: 47 } },
    ];
    for (const { name, viewport, insets } of layouts) {
      await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets });
      await page.setViewportSize(viewport);
      const expected = { x: insets.left, y: insets.top, width: viewport.width - insets.left - insets.right,
        height: viewport.height - insets.top - insets.bottom };
      await page.waitForFunction((e) => {
        const r = Module.canvas.getBoundingClientRect();
        // The drawing surface follows the box at the screen's own pixels.
        return r.x === e.x && r.y === e.y && r.width === e.width && r.height === e.height &&
          Module.canvas.width === e.width * devicePixelRatio && Module.canvas.height === e.height * devicePixelRatio;
      }, expected, { timeout: 10000 });
      // Once the menu's buttons have flown in (6 s), and a few frames after each turn.
      const frames = await page.evaluate(() => Module.selkoraFrames);
      await page.waitForFunction((f) => Module.selkoraFrames > Math.max(f + 10, 360), frames, { timeout: 30000 });
      await shoot(page, name);
      // A touch reaches the game at the design point under it, through the letterbox.
      log.length = 0;
      await tap(cdp, designToPage(expected, 150, 850));
      await page.waitForFunction(() => Module.selkoraFrames > 0);
      await page.waitForTimeout(200);
      const end = log.find((l) => l.startsWith('Width='));
      assert.ok(end, `${name}: ${log.join('\n')}`);
      const [x, y] = end.match(/[-\d.]+/g).map(Number);
      assert.ok(Math.abs(x - 150) <= 4 && Math.abs(y - 850) <= 4, `${name}: the touch ended at (${x}, ${y})`);
    }
    assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
  }, ({ cdp }) => cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: portrait }));
});

test('the screen stays awake while the child touches the game, and sleeps when hidden or left alone', async () => {
  await withGame(async ({ page, cdp }) => {
    const lock = () => page.evaluate(() => {
      const l = selkoraApp.wakeLock;
      return l && l !== 'asking' ? (l.released ? 'released' : 'held') : l;
  });
  const waitLock = (state) => page.waitForFunction((s) => {
    const l = selkoraApp.wakeLock;
    return (l && l !== 'asking' ? (l.released ? 'released' : 'held') : l) === s;
  }, state, { timeout: 5000 });
  assert.equal(await page.evaluate(() => !!navigator.wakeLock), true, 'this Chromium has the Wake Lock API');
  assert.equal(await lock(), null, 'nothing is held before the first touch');
  const at = designToPage(await page.locator('#canvas').boundingBox(), 100, 900);
  await tap(cdp, at);
  await waitLock('held');
  const sentinel = await page.evaluateHandle(() => selkoraApp.wakeLock);
  await setHidden(page, true);
  await waitLock(null);
  assert.equal(await sentinel.evaluate((s) => s.released), true, 'the lock is given back in the background');
  await setHidden(page, false);
  await waitLock('held');

  await page.evaluate(() => { selkoraApp.idleMs = 300; });
  await tap(cdp, at);
  await page.waitForTimeout(100);
  assert.equal(await lock(), 'held');
  await waitLock(null);
  });
});
