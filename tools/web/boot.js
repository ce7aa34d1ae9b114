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
