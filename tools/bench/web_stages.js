#!/usr/bin/env node
// Where the web game's first frame goes: the page opened as a slow phone
// (390x844 at scale 2, the CPU throttled, as tools/bench/web_frames.js), and
// the moments of its start-up, in ms since the page was asked for:
//   DOMContentLoaded   the page and its own scripts (boot.js, app.js)
//   data in            selkora.data downloaded (resource timing), or handed over by
//                      the page's worker (boot.js: selkoraLoads.dataAt)
//   wasm start         selkora.js fetched and run up to WebAssembly.instantiate(Streaming)
//   store opening      IndexedDB first asked to open the saved store's database
//   store open         ... and its answer
//   wasm ready         the instantiation resolved
//   preRun             emscripten's preRun began (wasm and data there)
//   runtime up         onRuntimeInitialized: the data unpacked, the saved store read back
//   SDL video up       SDL started (from the game's start-up log line, as the next;
//                      a build that does not write it in the page shows "-")
//   launched           the game launched (the audio device, the store, the view, the first scene)
//   first frame        Module.selkoraFirstFrameMs
// Medians over the rounds; with --against both sites in turn every round.
//
//   node tools/bench/web_stages.js [--site DIR] [--against OTHER_SITE] [--rates 4,6] [--rounds 5]
'use strict';
const path = require('node:path');
const { phone, siteOptions, runRounds } = require('./web_bench.js');

const setup = siteOptions(5);
const { sites, rates, rounds } = setup;

// Runs in the page before its scripts.
function marker() {
  const marks = window.selkoraMarks = {};
  const now = () => performance.now();
  for (const name of ['instantiateStreaming', 'instantiate']) {
    const original = WebAssembly[name];
    WebAssembly[name] = function () {
      if (marks.wasmStart === undefined) marks.wasmStart = now();
      return original.apply(this, arguments).then((r) => {
        if (marks.wasmReady === undefined) marks.wasmReady = now();
        return r;
      });
    };
  }
  // The saved store's database: when it was first opened and when that answered.
  if (window.indexedDB) {
    const open = indexedDB.open.bind(indexedDB);
    indexedDB.open = function () {
      const request = open.apply(null, arguments);
      if (marks.storeOpen === undefined) {
        marks.storeOpen = now();
        request.addEventListener('success', () => { marks.storeOpened = now(); });
      }
      return request;
    };
  }
  // boot.js sets the global Module; its hooks are wrapped as it does.
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get() { return module; },
    set(m) {
      if (m && m !== module) {
        m.preRun = [].concat(m.preRun || []);
        m.preRun.unshift(() => { marks.preRun = now(); });
        const ready = m.onRuntimeInitialized;
        m.onRuntimeInitialized = function () {
          marks.runtime = now();
          if (ready) return ready.apply(this, arguments);
        };
      }
      module = m;
    },
  });
}

async function measure(browser, server, dir, rate) {
  server.dir = dir;
  const context = await browser.newContext(phone.PHONE);
  await context.addInitScript(marker);
  try {
    const page = await context.newPage();
    const lines = [];
    page.on('console', (m) => lines.push(m.text()));
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    await page.goto(server.url);
    const first = await phone.waitFirstFrame(page);
    const m = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const data = performance.getEntriesByType('resource').find((e) => e.name.endsWith('selkora.data'));
      // A build whose worker fetches the data says when the page had it.
      const handed = window.selkoraLoads && selkoraLoads.dataAt;
      return { ...window.selkoraMarks, dom: nav.domContentLoadedEventEnd, data: data ? data.responseEnd : handed };
    });
    // Its times count from the game's own start: only the gap to the first frame is taken.
    const line = lines.find((l) => l.includes('game launched at'));
    const t = line && line.match(/SDL video up at (\d+) ms, game launched at (\d+), first frame drawn at (\d+)/);
    const before = (i) => (t ? first - (Number(t[3]) - Number(t[i])) : undefined);
    return { dom: m.dom, data: m.data, wasmStart: m.wasmStart, storeOpen: m.storeOpen, storeOpened: m.storeOpened,
      wasmReady: m.wasmReady, preRun: m.preRun,
      runtime: m.runtime, video: before(1), launched: before(2), first };
  } finally {
    await context.close();
  }
}

const median = (xs) => {
  const s = xs.filter((x) => x !== undefined).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : undefined;
};
const NAMES = { dom: 'DOMContentLoaded', data: 'data in', wasmStart: 'wasm start', storeOpen: 'store opening',
  storeOpened: 'store open', wasmReady: 'wasm ready',
  preRun: 'preRun', runtime: 'runtime up', video: 'SDL video up', launched: 'launched', first: 'first frame' };

runRounds(setup, measure, (rate, runs) => {
  console.log(`CPU / ${rate}, 390x844 at scale 2, medians of ${rounds} rounds (ms since the page was asked for):`);
  console.log(`  ${'mark'.padEnd(18)}${sites.map((s) => path.relative(process.cwd(), s).slice(-16).padStart(18)).join('')}`);
  for (const k of Object.keys(NAMES)) {
    const vs = runs.map((rs) => median(rs.map((r) => r[k])));
    const ratio = vs.length > 1 && vs[0] && vs[1] ? `   ${(vs[0] / vs[1]).toFixed(2)}` : '';
    console.log(`  ${NAMES[k].padEnd(18)}${vs.map((v) => (v === undefined ? '-' : v.toFixed(0)).padStart(18)).join('')}${ratio}`);
  }
  // Spans inside one page, round by round: less noisy than the marks themselves.
  const spans = { 'preRun to runtime up': ['preRun', 'runtime'], 'SDL video to launched': ['video', 'launched'],
    'launched to first frame': ['launched', 'first'], 'first frame': [null, 'first'] };
  for (const [name, [a, b]] of Object.entries(spans)) {
    // A span whose marks a build does not give (no start-up log line) is left out.
    const per = runs.map((rs) => rs.map((r) => (r[b] - (a ? r[a] : 0))).filter(Number.isFinite));
    if (per.some((xs) => xs.length === 0)) continue;
    const ms = per.map(median);
    const ratio = ms.length > 1 ? `   ${(ms[0] / ms[1]).toFixed(2)}` : '';
    console.log(`  ${name.padEnd(24)}${ms.map((v) => v.toFixed(0).padStart(8)).join('')}${ratio}   ` +
      `(${per.map((xs) => xs.map((x) => x.toFixed(0)).join(' ')).join(' | ')})`);
  }
});
