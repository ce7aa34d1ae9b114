// Sound under a phone's autoplay rule: the game's audio stays suspended until
// a person's first tap, then the menu's music plays; a page hidden and shown
// again gets its sound back without a new tap.
//
// Chromium runs with --autoplay-policy=document-user-activation-required: under
// user-gesture-required it holds back Web Audio only in cross-origin frames,
// so a top-level AudioContext would start running and prove nothing. Every look
// into the page before the tap goes through Runtime.evaluate without a user
// gesture (playwright's own evaluate counts as one and would unlock the sound).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { PHONE, useSite, record, designToPage, tap, setHidden } = require('./phone');

const shared = useSite(['--autoplay-policy=document-user-activation-required']);

// Runs in the page first: a level meter on everything that reaches the speakers.
function meterScript() {
  const meters = [];
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (destination, ...rest) {
    if (destination instanceof AudioDestinationNode) {
      const meter = this.context.createAnalyser();
      meter.fftSize = 2048;
      connect.call(this, meter);
      meters.push(meter);
    }
    return connect.call(this, destination, ...rest);
  };
  window.selkoraPeak = () => {
    const samples = new Float32Array(2048);
    let peak = 0;
    for (const m of meters) {
      m.getFloatTimeDomainData(samples);
      for (const v of samples) peak = Math.max(peak, Math.abs(v));
    }
    return peak;
  };
}

test('the first tap starts the music, and a return to the page brings it back', async () => {
  const context = await shared.browser.newContext(PHONE);
  await context.addInitScript(meterScript);
  const page = await context.newPage();
  const log = [];
  record(page, log);
  const cdp = await context.newCDPSession(page);
  const probe = async (expression) => {
    const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true, userGesture: false });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.value;
  };
  const until = async (expression, what) => {
    for (let i = 0; i < 200; ++i) {
      if (await probe(expression)) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`${what}\n${log.join('\n')}`);
  };
  const states = () => probe('selkoraApp.audioContexts.map((c) => c.state)');
  try {
    await page.goto(shared.server.url);
    await until('window.Module && Module.selkoraFrames > 30', 'the game never ran');
    const before = await states();
    assert.ok(before.length > 0, 'the game made an audio context');
    assert.deepEqual(before, before.map(() => 'suspended'), 'no sound before a person touches the page');
    assert.equal(await probe('navigator.userActivation.hasBeenActive'), false);
    assert.equal(await probe('selkoraPeak()'), 0);

    // Away from the menu's buttons, so the touch itself plays nothing.
    await tap(cdp, designToPage(await page.locator('#canvas').boundingBox(), 100, 900));
    await until("selkoraApp.audioContexts.every((c) => c.state === 'running')", `still ${await states()}`);
    // The menu's music reaches the speakers.
    await until('selkoraPeak() > 0.01', 'no music after the tap');

    await setHidden(page, true);
    // As a phone does to a page in the background.
    await probe('Promise.all(selkoraApp.audioContexts.map((c) => c.suspend()))');
    await setHidden(page, false);
    await until("selkoraApp.audioContexts.every((c) => c.state === 'running')", `after the return: ${await states()}`);
    await until('selkoraPeak() > 0.01', 'no music after the return');
    assert.deepEqual(log.filter((l) => l.startsWith('pageerror')), []);
  } finally {
    await context.close();
  }
});
