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
    statusEl.textContent = m ? 'Loading… ' + Math.round(100 * m[1] / m[3]) + '%' : (text ? 'Loading…' : '');
  },
  onRuntimeInitialized: function () {
    statusEl.textContent = '';
    document.documentElement.classList.add('playing');
  },
  onAbort: function (what) { statusEl.textContent = 'The game stopped: ' + what; }
};
window.addEventListener('error', function (e) { statusEl.textContent = 'The game stopped: ' + e.message; });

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
