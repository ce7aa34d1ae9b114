// The game's settings (emscripten reads the global Module when selkora.js
// runs) and the page's loading line; loaded before app.js, which starts the game.
'use strict';
var statusEl = document.getElementById('status');
var Module = {
  canvas: document.getElementById('canvas'),
  print: function (text) { console.log(text); },
  printErr: function (text) { console.log(text); },
  setStatus: function (text) {
    // emscripten reports the download as "Downloading data... (done/total)".
    var m = text && text.match(/\((\d+(\.\d+)?)\/(\d+)\)/);
    // A compressed download's total is its size on the wire, smaller than what arrives.
    statusEl.textContent = m ? 'Loading… ' + Math.min(99, Math.round(100 * m[1] / m[3])) + '%' : (text ? 'Loading…' : '');
  },
  onRuntimeInitialized: function () {
    statusEl.textContent = '';
    document.documentElement.classList.add('playing');
  },
  onAbort: function (what) { statusEl.textContent = 'The game stopped: ' + what; }
};
window.addEventListener('error', function (e) { statusEl.textContent = 'The game stopped: ' + e.message; });

// selkora.data and selkora.wasm come through a worker (load_worker.js), so
// that their bytes never pass through this thread while the page starts:
// app.js starts it, and adds selkora.js once the data is in, which then
// takes it from getPreloadedPackage, and its wasm from instantiateWasm. Whatever the worker
// could not bring (no workers, a failed download, a browser that cannot hand
// a module over), selkora.js fetches itself as it would without the worker.
var selkoraLoads = (function () {
  // pictures: the first screen's, decoded by the worker, for the game's PNG
  // decoder to take (web_pictures.cpp): {png, width, height, rgba} each; null
  // once the game has drawn its first frame.
  var loads = { data: null, module: null, pictures: [], dataAt: undefined, dataSettled: false, wasmSettled: false };
  var waiting = { data: [], wasm: [] };
  function settle(what) {
    loads[what + 'Settled'] = true;
    if (what === 'data') loads.dataAt = performance.now();
    waiting[what].splice(0).forEach(function (f) { f(); });
  }
  loads.when = function (what, f) {
    if (loads[what + 'Settled']) f();
    else waiting[what].push(f);
  };
  // Started once no new build can be waiting to take over (app.js switches
  // to one before the game loads, and a page about to switch fetches nothing
  // through the old build's service worker); app.js starts it too.
  var started = false;
  loads.start = function () {
    if (started) return;
    started = true;
    var worker;
    try {
      worker = new Worker('load_worker.js');
    } catch (e) {
      settle('data');
      settle('wasm');
      return;
    }
    var left = 3;
    worker.onmessage = function (e) {
      var m = e.data;
      if (m.what === 'progress') {
        Module.setStatus('Downloading data... (' + m.loaded + '/' + m.total + ')');
        return;
      }
      if (m.what === 'picture') {
        // After the first frame the game has asked for its first pictures: one that comes now is let go.
        if (loads.pictures) {
          m.at = performance.now();  // for the benchmarks
          loads.pictures.push(m);
        }
        return;
      }
      if (m.what === 'pictures') {
        if (m.error) console.warn('selkora: the game decodes its first pictures itself: ' + m.error);
      } else {
        if (m.error) console.warn('selkora: the page fetches ' + m.what + ' itself: ' + m.error);
        else if (m.what === 'data') loads.data = m.buffer;
        else loads.module = m.module;
        settle(m.what);
      }
      if (--left === 0) worker.terminate();
    };
    worker.onerror = function (e) {
      e.preventDefault();
      console.warn('selkora: the page fetches its files itself: ' + e.message);
      worker.terminate();
      if (!loads.dataSettled) settle('data');
      if (!loads.wasmSettled) settle('wasm');
    };
  };
  var sw = navigator.serviceWorker;
  if (!sw || !sw.controller) loads.start();
  else sw.getRegistration().then(function (reg) { if (!reg || !reg.waiting) loads.start(); }, function () {});
  return loads;
})();

// The saved store's database, asked for now: opening it takes a while on a
// phone (the first time most), and selkora.js reads the store only once its
// wasm runs. pre.js hands the connection to emscripten's IDBFS when it is
// of IDBFS's own version and shape (made here as IDBFS makes it), and lets
// IDBFS open its own otherwise. A promise of the connection, or of null.
var selkoraStoreDB = (function () {
  try {
    if (!window.indexedDB) return Promise.resolve(null);
    var request = indexedDB.open('/selkora', 21);
    request.onupgradeneeded = function () {
      var db = request.result;
      var files = db.objectStoreNames.contains('FILE_DATA') ? request.transaction.objectStore('FILE_DATA')
        : db.createObjectStore('FILE_DATA');
      if (!files.indexNames.contains('timestamp')) files.createIndex('timestamp', 'timestamp', { unique: false });
    };
    return new Promise(function (resolve) {
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function (e) { e.preventDefault(); resolve(null); };
      request.onblocked = function () { resolve(null); };
    });
  } catch (e) {
    return Promise.resolve(null);
  }
})();

// Taken once: a second package of the same name is fetched anew.
Module.getPreloadedPackage = function (name, size) {
  var buffer = selkoraLoads.data;
  selkoraLoads.data = null;
  return buffer && buffer.byteLength === size ? buffer : null;
};

Module.instantiateWasm = function (imports, receiveInstance) {
  function own() {
    var get = function () { return fetch('selkora.wasm', { credentials: 'same-origin' }); };
    var streamed = typeof WebAssembly.instantiateStreaming === 'function' ?
      WebAssembly.instantiateStreaming(get(), imports) : Promise.reject(new Error('no streaming'));
    return streamed.catch(function () {
      return get().then(function (r) { return r.arrayBuffer(); }).then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports);
      });
    }).then(function (r) { receiveInstance(r.instance, r.module); });
  }
  selkoraLoads.when('wasm', function () {
    var module = selkoraLoads.module;
    selkoraLoads.module = null;
    var made = module ? WebAssembly.instantiate(module, imports).then(function (instance) {
      receiveInstance(instance, module);
    }, own) : own();
    made.catch(function (e) { Module.onAbort('cannot start the game: ' + e); });
  });
  return {};  // the exports come through receiveInstance
};
