// Runs inside selkora.js before the game starts (linked with --pre-js).
// Where the game finds its assets and its saved store in the page's file
// system, and keeping the store's folder in IndexedDB across reloads.

// The assets are packed into selkora.data at /assets; the store lives in /selkora.
if (!Module['arguments']) Module['arguments'] = ['--data-dir', '/selkora', '--assets', '/assets'];

// Some private modes and embedded views give a page no IndexedDB (reading it
// may even throw): the game then plays from the page's memory alone.
Module['selkoraNoStore'] = (function () {
  try {
    return !window.indexedDB;
  } catch (e) {
    return true;
  }
})();

// What was saved before is read back while the wasm downloads and compiles,
// not after it: the read starts as soon as selkora.js has run (the file
// system exists by then) and main waits only for what is left of it.
(function () {
  var read = { started: false, done: false, then: null };
  function finish(err) {
    if (read.done) return;
    read.done = true;
    if (err) console.warn('selkora: cannot read the saved store from IndexedDB:', err);
    if (read.then) read.then();
  }
  function start() {
    if (read.started) return;
    read.started = true;
    FS.mkdir('/selkora');
    if (Module['selkoraNoStore']) {
      console.log('selkora: this browser gives the page no IndexedDB: playing on, but progress will not be kept once the page closes');
      read.done = true;
      return;
    }
    try {
      FS.mount(IDBFS, {}, '/selkora');
      FS.syncfs(true, finish);
    } catch (e) {
      finish(e);
    }
  }
  setTimeout(start, 0);

  Module['preRun'] = [].concat(Module['preRun'] || []);
  Module['preRun'].push(function () {
    start();
    if (read.done) return;
    // main waits until what was saved before is back in the folder.
    addRunDependency('selkora-store');
    read.then = function () { removeRunDependency('selkora-store'); };
  });
})();
