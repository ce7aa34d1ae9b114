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

Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function () {
  FS.mkdir('/selkora');
  if (Module['selkoraNoStore']) {
    console.log('selkora: this browser gives the page no IndexedDB: playing on, but progress will not be kept once the page closes');
    return;
  }
  FS.mount(IDBFS, {}, '/selkora');
  // main waits until what was saved before is back in the folder.
  addRunDependency('selkora-store');
  FS.syncfs(true, function (err) {
    if (err) console.warn('selkora: cannot read the saved store from IndexedDB:', err);
    removeRunDependency('selkora-store');
  });
});
