// Plays replay scripts in a page by real touches (CDP touch events), timed by
// the game's own frame counter, and reads the saved store from IndexedDB.
// Shared by the browser tests; not a test file itself.
'use strict';

const DESIGN = { w: 768, h: 1024 };
// Game time runs in whole frames; a wait for frames that a slow software
// renderer needs longer for is still bounded.
const FRAME_TIMEOUT_MS = 120000;

// Replay commands ("wait S", "frames N", "down X Y [ID]", "screenshot F"...), one a line.
function parseReplay(text) {
  return text.split('\n').map((l) => l.replace(/#.*/, '').trim()).filter(Boolean).map((l) => l.split(/\s+/));
}

// In the page: true once the game's clock is `frames` past the replay clock,
// which it then moves on to that frame.
function framesDue(frames) {
  const r = window.selkoraReplay;
  if (r.target === undefined) r.target = r.clock + frames;
  if ((Module.selkoraFrames || 0) < r.target) return false;
  r.clock = r.target;
  r.target = undefined;
  return true;
}

// Drives the page with replay commands against the game's own frame counter,
// so a slow frame never makes a touch come early. Each wait counts from the
// later of its scripted time and the frame at which the last touch arrived;
// the clock lives in the page (see clockScript), which saves a round trip a touch.
class Player {
  constructor(page, cdp, canvas) {
    this.page = page;
    this.cdp = cdp;
    this.canvas = canvas;     // the canvas's page box; the viewport never changes
    this.fingers = new Map();  // replay id -> page point
  }

  async waitFrames(n) {
    await this.page.waitForFunction(framesDue, n, { polling: 'raf', timeout: FRAME_TIMEOUT_MS });
  }

  // Design point (origin bottom left) to page point, through the letterbox.
  toPage(x, y) {
    const box = this.canvas;
    const scale = Math.min(box.width / DESIGN.w, box.height / DESIGN.h);
    const left = box.x + (box.width - DESIGN.w * scale) / 2;
    const top = box.y + (box.height - DESIGN.h * scale) / 2;
    return { x: left + x * scale, y: top + (DESIGN.h - y) * scale };
  }

  async touch(kind, x, y, id) {
    const at = this.toPage(x, y);
    let type, touchPoints;
    if (kind === 'down' || kind === 'move') {
      // A start or move names every finger that is down.
      this.fingers.set(id, at);
      type = kind === 'down' ? 'touchStart' : 'touchMove';
      touchPoints = [...this.fingers].map(([fid, p]) => ({ x: p.x, y: p.y, id: fid }));
    } else {
      // An end or cancel names the fingers it lifts.
      this.fingers.delete(id);
      type = kind === 'up' ? 'touchEnd' : 'touchCancel';
      touchPoints = [{ x: at.x, y: at.y, id }];
    }
    await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
  }

  async play(commands, onScreenshot) {
    for (const [cmd, ...args] of commands) {
      if (cmd === 'wait') await this.waitFrames(Math.ceil(Number(args[0]) * 60 - 1e-9));
      else if (cmd === 'frames') await this.waitFrames(Number(args[0]));
      else if (['down', 'move', 'up', 'cancel'].includes(cmd)) {
        await this.touch(cmd, Number(args[0]), Number(args[1]), Number(args[2] || 0));
      } else if (cmd === 'screenshot') await onScreenshot(args[0]);
      else throw new Error(`the browser test cannot play "${cmd}"`);
    }
  }
}

// The saved store's file as IndexedDB holds it (emscripten's IDBFS layout:
// database = mount point, store FILE_DATA, key = path).
function readSavedStore(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('/selkora');
    open.onerror = () => resolve(null);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(null); return; }
      const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/selkora/selkora.store');
      get.onsuccess = () => {
        const v = get.result;
        db.close();
        resolve(v && v.contents ? new TextDecoder().decode(v.contents) : null);
      };
      get.onerror = () => { db.close(); resolve(null); };
    };
  }));
}

function savedInt(storeText, key) {
  const line = (storeText || '').split('\n').find((l) => l.startsWith(key + '\ti\t'));
  return line === undefined ? undefined : Number(line.split('\t')[2]);
}

// Runs in the page before the game: the replay clock, moved on by every touch.
function clockScript() {
  window.selkoraReplay = { clock: 0, target: undefined };
  const touched = () => {
    const r = window.selkoraReplay;
    r.clock = Math.max(r.clock, (window.Module && Module.selkoraFrames) || 0);
  };
  for (const t of ['touchstart', 'touchmove', 'touchend', 'touchcancel']) document.addEventListener(t, touched, true);
}

// "Get_Level,Get_Current_Level" as saved, or null before the first save.
async function savedPair(page) {
  const text = await readSavedStore(page);
  return text ? `${savedInt(text, 'Get_Level')},${savedInt(text, 'Get_Current_Level')}` : null;
}

module.exports = { parseReplay, Player, framesDue, FRAME_TIMEOUT_MS, readSavedStore, savedInt, savedPair, clockScript };
