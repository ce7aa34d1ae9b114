// The game in the three browser engines families play in: Chromium (Android),
// WebKit (iPhone and iPad) and Firefox (desktops). The same smoke steps in
// each, by real touch or mouse input, one engine after another; every step's
// name starts with its engine. Screenshots of the page in portrait and in
// landscape land in SELKORA_WEB_SHOTS.
//
//   SELKORA_WEB_ENGINES   which engines to play, e.g. "webkit,firefox" (default: all three)
'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const { root, site, serve, copySite } = require('./phone.js');
const { parseReplay, Player, framesDue, FRAME_TIMEOUT_MS, readSavedStore, savedInt } = require('./replay_player.js');
const { ENGINES, missing, decodePng } = require('./engines.js');

const shots = process.env.SELKORA_WEB_SHOTS || path.join(root, 'build-web', 'test-shots');
const wanted = (process.env.SELKORA_WEB_ENGINES || 'chromium,firefox,webkit').split(',').map((e) => e.trim());
const PORTRAIT = { width: 390, height: 844 }, LANDSCAPE = { width: 844, height: 390 };
const LEVEL1 = parseReplay(fs.readFileSync(path.join(root, 'tests', 'data', 'level1.replay'), 'utf8'))
  .filter(([cmd]) => cmd !== 'screenshot');

// Runs in the page before anything else (a test copy of the site loads it
// first): the page's console lines and errors, the replay clock moved on by
// every touch or mouse event, and each pageshow with whether it came from the
// back/forward cache. Driven over classic WebDriver, WebKit offers no console.
const PAGE_SCRIPT = `'use strict';
(function () {
  var t = window.selkoraTest = { log: [], errors: [], shows: [] };
  ['log', 'info', 'warn', 'error'].forEach(function (k) {
    var f = console[k];
    console[k] = function () { t.log.push(Array.prototype.join.call(arguments, ' ')); return f.apply(console, arguments); };
  });
  window.addEventListener('error', function (e) { t.errors.push(String(e.message)); });
  window.addEventListener('unhandledrejection', function (e) { t.errors.push('unhandled: ' + String(e.reason)); });
  window.addEventListener('pageshow', function (e) { t.shows.push(e.persisted); });
  var r = window.selkoraReplay = { clock: 0, target: undefined };
  var touched = function () { r.clock = Math.max(r.clock, (window.Module && Module.selkoraFrames) || 0); };
  ['touchstart', 'touchmove', 'touchend', 'touchcancel', 'mousedown', 'mousemove', 'mouseup'].forEach(function (type) {
    document.addEventListener(type, touched, true);
  });
})();
`;

// A copy of the built site that loads PAGE_SCRIPT first, with a page to leave
// to, and its service worker stamped for it (the offline copy checks every
// file); without the precompressed copies, which this server does not send.
function testSite() {
  const dir = copySite('engines');
  const index = path.join(dir, 'index.html');
  const html = fs.readFileSync(index, 'utf8');
  assert.ok(html.includes('</head>'), 'index.html has a head');
  fs.writeFileSync(index, html.replace('</head>', '<script src="selkora-test.js"></script>\n</head>'));
  fs.writeFileSync(path.join(dir, 'selkora-test.js'), PAGE_SCRIPT);
  fs.writeFileSync(path.join(dir, 'away.html'), '<!doctype html><title>Away</title><p>Somewhere else</p>');
  execFileSync(path.join(root, 'tools', 'web', 'stamp-sw'), [dir], { stdio: 'ignore' });
  return dir;
}

// Replays by the engine's own input, timed by the game's frame counter in the page.
class EnginePlayer extends Player {
  constructor(session, canvas) {
    super(null, null, canvas);
    this.session = session;
  }

  waitFrames(n) {
    return this.session.waitFor(String(framesDue), [n], FRAME_TIMEOUT_MS, `${n} frames`);
  }

  async touch(kind, x, y, id) {
    if (!['down', 'move', 'up'].includes(kind)) throw new Error(`the engines' player cannot play "${kind}"`);
    const at = this.toPage(x, y);
    if (kind === 'up') this.fingers.delete(id);
    else this.fingers.set(id, at);
    await this.session.touch(kind, at, id, this.fingers);
  }
}

const pageLog = (s) => s.evaluate('() => selkoraTest.log');
const pageErrors = (s) => s.evaluate('() => selkoraTest.errors');
const canvasBox = (s) => s.evaluate(`() => {
  const r = document.getElementById('canvas').getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
}`);
const frames = (s) => s.evaluate('() => (window.Module && Module.selkoraFrames) || 0');

async function firstFrame(s) {
  await s.waitFor('() => window.Module && Module.selkoraFirstFrameMs !== undefined', [], 120000, 'the first frame');
  return s.evaluate('() => Module.selkoraFirstFrameMs');
}

// Until the log has a line starting with `start` after the first `from` lines.
async function logLine(s, start, from = 0) {
  await s.waitFor('(start, from) => selkoraTest.log.slice(from).some((l) => l.startsWith(start))', [start, from],
    10000, `a log line "${start}"`);
  return (await pageLog(s)).slice(from).find((l) => l.startsWith(start));
}

// A tap at a design point lands on that point in the game, through the letterbox.
async function tapLands(s, x, y) {
  const from = (await pageLog(s)).length;
  const player = new EnginePlayer(s, await canvasBox(s));
  await player.touch('down', x, y, 0);
  await player.touch('up', x, y, 0);
  const [gx, gy] = (await logLine(s, 'Width=', from)).match(/[-\d.]+/g).map(Number);
  // One page pixel is about two design points here.
  assert.ok(Math.abs(gx - x) <= 4 && Math.abs(gy - y) <= 4, `${s.engine}: the tap at (${x}, ${y}) ended at (${gx}, ${gy})`);
}

// The page as a person sees it: the game's 768 x 1024 area exact in the middle
// of the canvas, and the bars beside it in the page's theme colour.
async function looksRight(s, viewport, name) {
  const file = path.join(shots, name);
  fs.mkdirSync(shots, { recursive: true });
  await s.screenshot(file);
  const shot = decodePng(fs.readFileSync(file));
  const theme = (await s.evaluate("() => document.querySelector('meta[name=\"theme-color\"]').content"))
    .match(/[0-9a-f]{2}/gi).map((h) => parseInt(h, 16));
  const box = await canvasBox(s);
  const k = shot.width / viewport.width;  // the screenshot's pixels per page pixel
  const scale = Math.min(box.width / 768, box.height / 1024);
  const area = { x: box.x + (box.width - 768 * scale) / 2, y: box.y + (box.height - 1024 * scale) / 2,
    width: 768 * scale, height: 1024 * scale };
  const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 3);
  const px = (x, y) => shot.at(Math.min(shot.width - 1, Math.round(x * k)), Math.min(shot.height - 1, Math.round(y * k)));
  // Points in the bars, near the page's edge and just off the game's area.
  const bars = area.y > 2
    ? [[viewport.width / 2, 2], [viewport.width / 2, area.y - 2], [viewport.width / 2, area.y + area.height + 2],
      [viewport.width / 2, viewport.height - 3]]
    : [[2, viewport.height / 2], [area.x - 2, viewport.height / 2], [area.x + area.width + 2, viewport.height / 2],
      [viewport.width - 3, viewport.height / 2]];
  for (const [x, y] of bars) {
    assert.ok(near(px(x, y), theme), `${s.engine} ${name}: the bar at (${x}, ${y}) is ${px(x, y)}, not the theme's ${theme}`);
  }
  // Just inside the game's area the picture is the game's, not the bar's.
  const inside = area.y > 2
    ? [[viewport.width / 2, area.y + 3], [viewport.width / 2, area.y + area.height - 3]]
    : [[area.x + 3, viewport.height / 2], [area.x + area.width - 3, viewport.height / 2]];
  for (const [x, y] of inside) {
    assert.ok(!near(px(x, y), theme), `${s.engine} ${name}: the game's edge at (${x}, ${y}) is bar-coloured`);
  }
}

async function noErrors(s) {
  const errors = await pageErrors(s);
  assert.deepEqual(errors, [], `${s.engine}: the page reported errors`);
}

const LABEL = { chromium: 'Chromium', firefox: 'Firefox', webkit: 'WebKit' };

for (const name of wanted) {
  const Engine = ENGINES[name];
  if (!Engine) throw new Error(`SELKORA_WEB_ENGINES: no engine "${name}" (chromium, firefox, webkit)`);
  const label = LABEL[name];
  const absent = missing(name);

  describe(label, { skip: absent || false }, () => {
    let server, dir, s;
    let failed = '';  // once the game did not start, the later steps say so rather than fail again
    const step = (title, body) => test(`${label}: ${title}`, async (t) => {
      if (failed) { t.skip(`${label}: ${failed}`); return; }
      await body(t);
    });

    before(async () => {
      assert.ok(fs.existsSync(path.join(site, 'sw.js')), `no web build in ${site} (run tools/web/build)`);
      dir = testSite();
      // As tools/web/serve answers: a page served "no-store" is never kept in the back/forward cache.
      server = await serve(dir, 'no-cache');
      s = await Engine.open(PORTRAIT);
    });
    after(async () => {
      if (s) await s.close();
      if (server) server.close();
      if (dir) fs.rmSync(dir, { recursive: true, force: true });
    });

    step('starts and draws its first frame', async (t) => {
      t.diagnostic(`${label}: ${s.version}`);
      try {
        await s.goto(server.url);
        const ms = await firstFrame(s);
        t.diagnostic(`${label}: first frame after ${Math.round(ms)} ms`);
      } catch (e) {
        failed = 'the game did not start';
        throw e;
      }
      assert.ok((await pageLog(s)).includes('Get_Level============================================0'));
      // The page keeps its own name; the game's view keeps its own ("My Game").
      assert.equal(await s.evaluate('() => document.title'), 'Selkora');
      assert.ok((await pageLog(s)).some((l) => l.startsWith('view: "My Game"')), 'the view is named in the log');
      // The data and the compiled wasm came from the page's worker, not fetched again on the page's own thread.
      const fetchedAgain = (await pageLog(s)).filter((l) => l.startsWith('selkora: the page fetches'));
      assert.deepEqual(fetchedAgain, [], `${label} fell back from the loading worker`);
      await noErrors(s);
    });

    // The loading worker's decoder (png_rgba.js) against the game's own, on
    // every picture of the package: a picture taken from the worker must be
    // the very pixels the game would have decoded.
    step('decodes every picture beside the page to the game decoder\'s very pixels', async (t) => {
      const r = await s.evaluate(`async () => {
        await new Promise((resolve, reject) => {
          const script = document.createElement('script');
          script.src = 'png_rgba.js';
          script.onload = resolve;
          script.onerror = () => reject(new Error('png_rgba.js did not load'));
          document.head.appendChild(script);
        });
        const names = FS.readdir('/assets').filter((n) => n.endsWith('.png'));
        const differ = [], left = [];
        for (const name of names) {
          const png = FS.readFile('/assets/' + name);
          const got = await selkoraPngRgba(png);
          if (!got) { left.push(name); continue; }
          const p = _malloc(png.length), q = _malloc(got.rgba.length);
          HEAPU8.set(png, p);
          HEAPU8.set(got.rgba, q);
          const same = _selkora_png_check(p, png.length, q, got.width, got.height);
          _free(p);
          _free(q);
          if (same !== 1) differ.push(name + (same < 0 ? ' (the game cannot decode it)' : ''));
        }
        return { count: names.length, differ, left, taken: Module.selkoraPicturesTaken || 0,
          fellBack: selkoraTest.log.filter((l) => l.startsWith('selkora: the game decodes its first pictures')) };
      }`);
      t.diagnostic(`${label}: ${r.count - r.left.length} of ${r.count} pictures compared` +
        `${r.left.length ? ` (left to the game: ${r.left.join(', ')})` : ''}; the game took ${r.taken} from the worker`);
      assert.ok(r.count > 300, `${label}: only ${r.count} pictures in the package`);
      assert.deepEqual(r.differ, [], `${label}: decoded otherwise than by the game`);
      // Those the worker decodes for the first screen are all of a kind it takes.
      const first = fs.readFileSync(path.join(root, 'tools', 'web', 'first_pictures'), 'utf8').split('\n')
        .map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
      assert.deepEqual(first.filter((n) => r.left.includes(n)), [], `${label}: first pictures the worker cannot decode`);
      assert.deepEqual(r.fellBack, [], `${label}: the worker decoded no pictures`);
    });

    step('fills the screen in portrait, and a tap lands on its design point through the letterbox', async () => {
      // Once the menu's buttons have flown in.
      await s.waitFor('() => Module.selkoraFrames > 360', [], 60000, 'the menu to settle');
      assert.equal(await s.evaluate("() => selkoraApp.audioContexts.filter((c) => c.state === 'running').length"), 0,
        'no sound before a person touches the page');
      await looksRight(s, PORTRAIT, `${name}-390x844.png`);
      // Away from the menu's buttons.
      await tapLands(s, 150, 850);
    });

    step('runs its sound after the first tap', async (t) => {
      const states = () => s.evaluate('() => selkoraApp.audioContexts.map((c) => c.state)');
      assert.ok((await states()).length > 0, 'the game made an audio context');
      try {
        await s.waitFor("() => selkoraApp.audioContexts.every((c) => c.state === 'running')", [], 5000, 'sound');
      } catch (e) {
        // An engine without a sound device here starts no context at all: one
        // made after the tap, which the page may start, stays as it is too.
        const still = await states();
        const control = await s.evaluate(`async () => {
          const c = new AudioContext();
          selkoraApp.audioContexts.splice(selkoraApp.audioContexts.indexOf(c), 1);
          await Promise.race([c.resume(), new Promise((r) => setTimeout(r, 2000))]);
          const state = c.state;
          c.close();
          return { state, active: navigator.userActivation ? navigator.userActivation.hasBeenActive : null };
        }`);
        if (control.active !== true || control.state === 'running') {
          throw new Error(`${label}: the game's sound is still ${still} after the tap (a new context: ${control.state})`);
        }
        t.skip(`${label} cannot play sound here (no audio output device): after the tap even a new context stays ${control.state}`);
      }
    });

    step('plays level 1 by real input to its end', async () => {
      const player = new EnginePlayer(s, await canvasBox(s));
      await player.play(LEVEL1, () => {});
      await logLine(s, 'Current_Level_Int==================2');
      let saved = null;
      const done = () => savedInt(saved, 'Get_Level') === 1 && savedInt(saved, 'Get_Current_Level') === 2;
      const page = { evaluate: (fn) => s.evaluate(String(fn)) };
      for (let i = 0; i < 100 && !done(); ++i) {
        saved = await readSavedStore(page);
        if (!done()) await new Promise((r) => setTimeout(r, 100));
      }
      assert.ok(done(), `${label}: IndexedDB holds:\n${saved}`);
      await noErrors(s);
    });

    step('keeps the progress over a reload', async () => {
      await s.waitFor(`async () => {
        const reg = await navigator.serviceWorker.getRegistration();
        return !!(reg && reg.active && reg.active.state === 'activated');
      }`, [], 60000, 'the offline copy');
      await s.reload();
      await firstFrame(s);
      assert.ok((await pageLog(s)).includes('Get_Level============================================1'),
        (await pageLog(s)).join('\n'));
      await noErrors(s);
    });

    step('starts offline from the service worker', async (t) => {
      server.offline = true;
      server.refused.length = 0;
      try {
        await s.reload();
        await firstFrame(s);
        assert.ok((await pageLog(s)).includes('Get_Level============================================1'));
        await noErrors(s);
        // The browser may look for a new service worker; nothing else reaches for the network.
        assert.deepEqual(server.refused.filter((n) => n !== '/sw.js'), [], `${label} asked the network`);
        t.diagnostic(`${label}: asked the network for ${server.refused.length ? server.refused.join(', ') : 'nothing'}`);
      } finally {
        server.offline = false;
      }
    });

    step('comes back from the back/forward cache running', async (t) => {
      const before = await frames(s);
      const sounding = await s.evaluate("() => selkoraApp.audioContexts.length > 0 && selkoraApp.audioContexts.every((c) => c.state === 'running')");
      await s.goto(`${server.url}away.html`);
      await s.waitFor("() => document.title === 'Away'", [], 10000, 'the other page');
      await s.back();
      await s.waitFor('() => window.Module && Module.selkoraFirstFrameMs !== undefined', [], 60000, 'the game again');
      const shows = await s.evaluate('() => selkoraTest.shows');
      const restored = shows.includes(true);
      t.diagnostic(`${label}: ${restored ? 'restored from the back/forward cache'
        : `loaded again (not kept in the cache${s.notCachedBecause ? `: ${s.notCachedBecause}` : ''})`}`);
      if (restored) {
        assert.ok(await frames(s) >= before, 'the restored game kept its clock');
        // The sound it had comes back with it.
        if (sounding) await s.waitFor("() => selkoraApp.audioContexts.every((c) => c.state === 'running')", [], 5000, 'the sound after the return');
      } else assert.ok((await pageLog(s)).includes('Get_Level============================================1'));
      const now = await frames(s);
      await s.waitFor('(f) => Module.selkoraFrames > f + 30', [now], 20000, 'frames after the return');
      await tapLands(s, 150, 850);
      await noErrors(s);
    });

    step('fills the screen in landscape, and a tap lands on its design point', async () => {
      if (s.setViewport) {
        await s.setViewport(LANDSCAPE);
      } else {
        // A window that cannot turn: the same site in a landscape one.
        await s.close();
        s = null;
        s = await Engine.open(LANDSCAPE);
        await s.goto(server.url);
        await firstFrame(s);
      }
      await s.waitFor(`(w, h) => {
        const c = document.getElementById('canvas');
        return innerWidth === w && innerHeight === h && c.width === Math.round(w * devicePixelRatio);
      }`, [LANDSCAPE.width, LANDSCAPE.height], 10000, 'the canvas to turn');
      const now = await frames(s);
      await s.waitFor('(f) => Module.selkoraFrames > Math.max(f + 10, 360)', [now], 60000, 'the menu to settle');
      await looksRight(s, LANDSCAPE, `${name}-844x390.png`);
      await tapLands(s, 150, 850);
      await noErrors(s);
    });
  });
}
