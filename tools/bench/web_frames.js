#!/usr/bin/env node
// The web game on a slow phone: Debian's Chromium at 390x844 (device scale
// 2), its CPU throttled (CDP Emulation.setCPUThrottlingRate), the first
// screen as it opens. For each rate: when the first frame came, browser
// frames and drawn pictures a second, the share of the time spent in the
// page's animation-frame callbacks (the game's turn and what emscripten adds
// around it), and the game's own step and draw (Module.selkoraGameMs, timed
// with performance.now() inside the wasm; a build without it shows "-").
// Whatever the frame misses beyond those is the browser's.
//
//   node tools/bench/web_frames.js [--site DIR] [--against OTHER_SITE] [--rates 4,6] [--seconds 4] [--rounds 2]
//
// --site defaults to build-web/site (tools/web/build). With --against both
// sites are measured in turn in every round, each in a fresh browser
// context, and the ratios site / other are printed: compare those, not
// figures across runs, on a shared machine.
'use strict';
const path = require('node:path');
const { option, phone, siteOptions, runRounds } = require('./web_bench.js');

const setup = siteOptions(2);
const { sites, rates, rounds } = setup;
const seconds = Number(option('--seconds', '4'));

// Runs in the page before its scripts: counts browser frames and times every
// animation-frame callback the page asks for.
function frameMeter() {
  const raf = window.requestAnimationFrame.bind(window);
  const meter = window.selkoraMeter = { frames: 0, callbackMs: 0 };
  window.requestAnimationFrame = (cb) => raf((t) => {
    const start = performance.now();
    try { cb(t); } finally { meter.callbackMs += performance.now() - start; }
  });
  const tick = () => { meter.frames++; raf(tick); };
  raf(tick);
}

function sample(page) {
  return page.evaluate(() => ({
    at: performance.now(), frames: window.selkoraMeter.frames, callbackMs: window.selkoraMeter.callbackMs,
    drawn: Module.selkoraFramesDrawn || 0,
    game: Module.selkoraGameMs ? { turns: Module.selkoraGameMs.turns, drawn: Module.selkoraGameMs.drawn,
      step: Module.selkoraGameMs.step, draw: Module.selkoraGameMs.draw, total: Module.selkoraGameMs.total,
      recent: Module.selkoraGameMs.recent.slice() } : null,
  }));
}

async function measure(browser, server, dir, rate) {
  server.dir = dir;
  const context = await browser.newContext(phone.PHONE);
  await context.addInitScript(frameMeter);
  try {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await page.goto(server.url);
    const firstFrame = await phone.waitFirstFrame(page);
    await page.waitForTimeout(1500);  // past the first pictures' upload
    const a = await sample(page);
    await page.waitForTimeout(seconds * 1000);
    const b = await sample(page);
    const s = (b.at - a.at) / 1000;
    const r = { firstFrame, fps: (b.frames - a.frames) / s, drawn: (b.drawn - a.drawn) / s,
      callback: (b.callbackMs - a.callbackMs) / (s * 10) };
    if (a.game && b.game) {
      const drawnFrames = Math.max(1, b.game.drawn - a.game.drawn);
      r.gameShare = (b.game.total - a.game.total) / (s * 10);
      r.step = (b.game.step - a.game.step) / drawnFrames;
      r.draw = (b.game.draw - a.game.draw) / drawnFrames;
      const recent = b.game.recent.slice(-(b.game.turns - a.game.turns)).sort((x, y) => x - y);
      r.p95 = recent.length ? recent[Math.floor(recent.length * 0.95)] : 0;
    }
    return r;
  } finally {
    await context.close();
  }
}

const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const fmt = (v, d = 1) => (v === undefined ? '-' : v.toFixed(d));

runRounds(setup, measure, (rate, runs) => {
  const rows = runs.map((rs) => {
    const row = {};
    for (const k of Object.keys(rs[0])) row[k] = mean(rs.map((r) => r[k]));
    // The first frame: the best of the rounds, as other work only slows it.
    row.firstFrame = Math.min(...rs.map((r) => r.firstFrame));
    return row;
  });
  console.log(`CPU / ${rate}, 390x844 at scale 2, ${rounds} x ${seconds} s:`);
  console.log('  site                      first frame ms  frames/s  drawn/s  callbacks %  game %  step ms  draw ms  game p95 ms');
  rows.forEach((r, i) => console.log(`  ${path.relative(process.cwd(), sites[i]).padEnd(26).slice(0, 26)}` +
    `${fmt(r.firstFrame, 0).padStart(14)}${fmt(r.fps).padStart(10)}${fmt(r.drawn).padStart(9)}` +
    `${fmt(r.callback).padStart(13)}${fmt(r.gameShare).padStart(8)}${fmt(r.step, 2).padStart(9)}` +
    `${fmt(r.draw, 2).padStart(9)}${fmt(r.p95, 2).padStart(13)}`));
  if (rows.length > 1) {
    const [n, o] = rows;
    console.log(`  ratio site/other: first frame ${fmt(n.firstFrame / o.firstFrame, 2)}, ` +
      `drawn/s ${fmt(n.drawn / o.drawn, 2)}, callbacks ${fmt(n.callback / o.callback, 2)}`);
  }
});
