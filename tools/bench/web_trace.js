#!/usr/bin/env node
// What the page's main thread does from the navigation to the game's first
// frame, on a slow phone (390x844 at scale 2, the CPU throttled, as
// tools/bench/web_frames.js): a Chromium trace (CDP Tracing) and a sampled
// JavaScript profile (CDP Profiler) of one page load, summed by
//   - the browser's own tasks on the main thread (parsing the page, compiling
//     and running scripts, compiling the wasm, style and layout, garbage
//     collection, the frames' paint), by trace event, and the idle time;
//   - functions, JavaScript and wasm alike (wasm functions have names only in
//     a build linked with --profiling-funcs), by time inside them with what
//     they call (inclusive) and by their own time.
// Several rounds give medians; the figures are ms of the throttled main thread.
//
//   node tools/bench/web_trace.js [--site DIR] [--rates 6] [--rounds 3] [--top 30]
//                                 [--profile 0] [--dump FILE]
// --profile 0 traces only (the profiler's sampling slows the page several
// times over at 6x); --dump writes the last round's trace events to FILE.
'use strict';
const { option, phone, siteOptions, runRounds } = require('./web_bench.js');

const setup = siteOptions(3);
setup.rates = option('--rates', '6').split(',').map(Number);
const top = Number(option('--top', '30'));
// The profiler's sampling slows the page (several times over at 6x): --profile 0 traces only.
const profiling = option('--profile', '1') !== '0';

// The trace events summed where they happen on the renderer's main thread (not nested in one another).
const TASKS = ['ParseHTML', 'EvaluateScript', 'v8.compile', 'v8.compileModule', 'v8.produceModuleCache',
  'v8.wasm.streamFromResponseCallback', 'v8.wasm.compiledModule', 'v8.wasm.cachedModule',
  'v8.wasm.compileConsume', 'wasm.SyncCompile', 'wasm.AsyncCompile', 'FunctionCall', 'TimerFire',
  'FireAnimationFrame', 'EventDispatch', 'XHRReadyStateChange', 'ResourceReceivedData',
  'UpdateLayoutTree', 'Layout', 'Paint', 'PrePaint', 'Layerize', 'UpdateLayer', 'CompositeLayers',
  'MinorGC', 'MajorGC', 'V8.GCScavenger', 'V8.GCCompactor', 'V8.GCFinalizeMC', 'BlinkGC.AtomicPhase',
  'RunMicrotasks', 'v8.run', 'v8.callFunction', 'ParseAuthorStyleSheet', 'ScheduleStyleRecalculation',
  'ResourceSendRequest', 'ResourceReceiveResponse', 'ResourceFinish'];

async function measure(browser, server, dir, rate) {
  server.dir = dir;
  const context = await browser.newContext(phone.PHONE);
  try {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate });
    if (profiling) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    }
    const events = [];
    cdp.on('Tracing.dataCollected', (d) => events.push(...d.value));
    const traced = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.start', { transferMode: 'ReportEvents',
      traceConfig: { includedCategories: ['devtools.timeline', 'v8.wasm', 'toplevel', 'loading', 'blink.user_timing'] } });
    if (profiling) await cdp.send('Profiler.start');
    await page.goto(server.url);
    const first = await phone.waitFirstFrame(page);
    const { profile } = profiling ? await cdp.send('Profiler.stop')
      : { profile: { nodes: [], samples: [], timeDeltas: [], startTime: 0 } };
    await cdp.send('Tracing.end');
    await traced;
    if (option('--dump', null)) require('node:fs').writeFileSync(option('--dump'), JSON.stringify({ first, events }));
    return { first, profile, events };
  } finally {
    await context.close();
  }
}

// The renderer's main thread: the one whose ParseHTML runs.
function mainThread(events) {
  const parse = events.find((e) => e.name === 'ParseHTML');
  return parse ? { pid: parse.pid, tid: parse.tid } : null;
}

// Trace times are µs on the browser's clock; the page's origin is its navigation (the ms the marks use).
function summarise({ first, profile, events }) {
  const main = mainThread(events);
  const nav = events.find((e) => e.name === 'navigationStart' && (!main || e.pid === main.pid)) ||
    events.find((e) => e.name === 'navigationStart');
  const t0 = nav ? nav.ts : Math.min(...events.filter((e) => e.ts > 0).map((e) => e.ts));
  const end = t0 + first * 1000;
  const onMain = events.filter((e) => main && e.pid === main.pid && e.tid === main.tid && e.ph === 'X' &&
    e.ts >= t0 && e.ts <= end);
  // Outermost tasks, and within them the named events not inside another named one.
  const tasks = onMain.filter((e) => e.name === 'ThreadControllerImpl::RunTask');
  let busy = 0, taskEnd = -1;
  for (const e of tasks.sort((a, b) => a.ts - b.ts)) {
    if (e.ts < taskEnd) continue;  // a task run inside another (a nested loop)
    taskEnd = e.ts + (e.dur || 0);
    busy += (e.dur || 0) / 1000;
  }
  const named = onMain.filter((e) => TASKS.includes(e.name)).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const sums = {};
  let openUntil = -1;
  for (const e of named) {
    if (e.ts < openUntil) continue;  // nested in the last one counted
    openUntil = e.ts + (e.dur || 0);
    let key = e.name;
    const url = e.args && e.args.data && e.args.data.url;
    if (url) key += ' ' + url.replace(/^.*\//, '');
    sums[key] = (sums[key] || 0) + (e.dur || 0) / 1000;
  }
  // The profile's tree: inclusive and own time per function (recursion counted once).
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const own = new Map();
  const dt = profile.timeDeltas;
  // Samples after the first frame are left out (the profile runs until the page is asked).
  let at = profile.startTime;
  for (let i = 0; i < profile.samples.length; ++i) {
    at += dt[i];
    if (at > end) break;
    const ms = (dt[i + 1] !== undefined ? dt[i + 1] : 0) / 1000;
    own.set(profile.samples[i], (own.get(profile.samples[i]) || 0) + ms);
  }
  const name = (n) => {
    const f = n.callFrame;
    const url = f.url ? f.url.replace(/^.*\//, '') : '';
    return `${f.functionName || '(anonymous)'}${url ? ' ' + url : ''}`;
  };
  const inclusive = {}, self = {};
  for (const [id, ms] of own) {
    const seen = new Set();
    let n = byId.get(id);
    self[name(n)] = (self[name(n)] || 0) + ms;
    for (let k = id; k !== undefined; k = parent.get(k)) {
      const nm = name(byId.get(k));
      if (seen.has(nm)) continue;
      seen.add(nm);
      inclusive[nm] = (inclusive[nm] || 0) + ms;
    }
  }
  return { first, busy, sums, inclusive, self };
}

const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

function table(title, rounds, key, n) {
  const names = new Set();
  for (const r of rounds) for (const k of Object.keys(r[key])) names.add(k);
  const rows = [...names].map((k) => [k, median(rounds.map((r) => r[key][k] || 0))])
    .filter(([, v]) => v >= 1).sort((a, b) => b[1] - a[1]).slice(0, n);
  console.log(`  ${title}:`);
  for (const [k, v] of rows) console.log(`    ${v.toFixed(0).padStart(6)}  ${k.slice(0, 100)}`);
}

runRounds(setup, measure, (rate, runs) => {
  runs.forEach((rs, i) => {
    const rounds = rs.map(summarise);
    console.log(`CPU / ${rate}, ${setup.sites[i]}, medians of ${rounds.length} rounds:`);
    console.log(`  first frame ${median(rounds.map((r) => r.first)).toFixed(0)} ms, main thread busy ` +
      `${median(rounds.map((r) => r.busy)).toFixed(0)} ms of it`);
    table('main-thread trace events (outermost)', rounds, 'sums', top);
    table('functions, inclusive', rounds, 'inclusive', top);
    table('functions, own time', rounds, 'self', top);
  });
});
