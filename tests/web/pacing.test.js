// The phone's budgets and the frame pacing: a small download, a first picture
// within a second, and at most one picture drawn per browser frame however
// many game frames a slow phone has to step to keep the game's time.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { site, PHONE, useSite, record, waitFirstFrame } = require('./phone');

const WASM_GZIP_BUDGET = 450 * 1000;
const FIRST_FRAME_BUDGET_MS = 1000;

const shared = useSite();

test('selkora.wasm stays under 450 KB gzipped and the first frame comes within a second', async () => {
  const gzipped = zlib.gzipSync(fs.readFileSync(path.join(site, 'selkora.wasm')), { level: 9 }).length;
  console.log(`# selkora.wasm ${(gzipped / 1000).toFixed(1)} KB gzipped (budget ${WASM_GZIP_BUDGET / 1000} KB)`);
  assert.ok(gzipped < WASM_GZIP_BUDGET, `selkora.wasm is ${gzipped} bytes gzipped`);

  // First visits: nothing cached, no service worker yet. The best of three,
  // as other work on the machine can only make a visit slower.
  const visits = [];
  for (let i = 0; i < 3; ++i) {
    const context = await shared.browser.newContext(PHONE);
    try {
      const page = await context.newPage();
      await page.goto('about:blank');
      await page.goto(shared.server.url);
      visits.push(await waitFirstFrame(page));
    } finally {
      await context.close();
    }
  }
  const ms = Math.min(...visits);
  console.log(`# first frame ${visits.map(Math.round).join(' ms, ')} ms after the page opened ` +
    `(budget ${FIRST_FRAME_BUDGET_MS} ms)`);
  assert.ok(ms < FIRST_FRAME_BUDGET_MS, `the first frame came after ${Math.round(ms)} ms at best`);
});

// Runs in the page first: counts the pictures drawn to the screen (clears of
// the canvas's own framebuffer, one a drawn frame) between browser frames.
function drawCounter() {
  const pacing = window.selkoraPacing = { browserFrames: 0, drawn: 0, mostInOneFrame: 0 };
  let sinceLastFrame = 0;
  for (const Ctx of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!Ctx) continue;
    const bind = Ctx.prototype.bindFramebuffer;
    const clear = Ctx.prototype.clear;
    Ctx.prototype.bindFramebuffer = function (target, fb) {
      this.selkoraOnScreen = !fb;
      return bind.call(this, target, fb);
    };
    Ctx.prototype.clear = function (mask) {
      if (this.selkoraOnScreen !== false) { pacing.drawn++; sinceLastFrame++; }
      return clear.call(this, mask);
    };
  }
  const tick = () => {
    pacing.browserFrames++;
    pacing.mostInOneFrame = Math.max(pacing.mostInOneFrame, sinceLastFrame);
    sinceLastFrame = 0;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

test('a slow phone steps the frames its time asks for and draws once per browser frame', async () => {
  const context = await shared.browser.newContext(PHONE);
  await context.addInitScript(drawCounter);
  try {
    const page = await context.newPage();
    const log = [];
    record(page, log);
    const cdp = await context.newCDPSession(page);
    await page.goto(shared.server.url);
    await waitFirstFrame(page);
    const sample = () => page.evaluate(() => ({ ...window.selkoraPacing, stepped: Module.selkoraFrames, at: performance.now() }));
    const measure = async (label) => {
      await page.evaluate(() => { window.selkoraPacing.mostInOneFrame = 0; });
      const a = await sample();
      await page.waitForTimeout(3000);
      const b = await sample();
      const s = (b.at - a.at) / 1000;
      const r = { browser: (b.browserFrames - a.browserFrames) / s, drawn: (b.drawn - a.drawn) / s,
        stepped: (b.stepped - a.stepped) / s, mostInOneFrame: b.mostInOneFrame };
      console.log(`# ${label}: ${r.browser.toFixed(1)} browser frames/s, ${r.drawn.toFixed(1)} drawn/s, ` +
        `${r.stepped.toFixed(1)} stepped/s, at most ${r.mostInOneFrame} drawn in one browser frame`);
      return r;
    };
    const plain = await measure('device scale 2');
    // A phone four times slower than this machine.
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    const slow = await measure('device scale 2, CPU / 4');
    for (const r of [plain, slow]) {
      assert.ok(r.mostInOneFrame <= 1, 'a browser frame showed more than one drawn picture');
      assert.ok(r.drawn > 0 && r.stepped >= r.drawn * 0.95, 'every drawn picture is of a stepped frame');
      // The game's clock keeps to the wall clock: 60 frames a second, whatever is drawn.
      assert.ok(r.stepped > 45, `only ${r.stepped.toFixed(1)} frames stepped a second`);
    }
    assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
  } finally {
    await context.close();
  }
});
