// Runs inside selkora.js before the game starts (linked with --pre-js).
// Where the game finds its assets and its saved store in the page's file
// system, and keeping the store's folder in IndexedDB across reloads.

// The assets are packed into selkora.data at /assets; the store lives in /selkora.
if (!Module['arguments']) Module['arguments'] = ['--data-dir', '/selkora', '--assets', '/assets'];

Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function () {
  FS.mkdir('/selkora');
  FS.mount(IDBFS, {}, '/selkora');
  // main waits until what was saved before is back in the folder.
  addRunDependency('selkora-store');
  FS.syncfs(true, function (err) {
    if (err) console.warn('selkora: cannot read the saved store from IndexedDB:', err);
    removeRunDependency('selkora-store');
  });
});

// Copies the folder to IndexedDB; the game calls it after each flush. One copy
// runs at a time: a request made meanwhile runs once it is done.
(function () {
  var running = false, again = false;
  Module['selkoraStoreSyncs'] = 0;  // finished copies, for the browser test
  Module['selkoraSyncStore'] = function () {
    if (running) { again = true; return; }
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.warn('selkora: cannot save the store to IndexedDB:', err);
      else Module['selkoraStoreSyncs']++;
      if (again) { again = false; Module['selkoraSyncStore'](); }
    });
  };
})();
