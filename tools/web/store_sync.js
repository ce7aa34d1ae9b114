// Runs inside selkora.js after pre.js (linked with --pre-js): saving the
// store's folder to IndexedDB so that two tabs never undo each other's
// progress. Every copy runs under one lock shared by the tabs: pull the
// browser's copy into the page's folder, let the game merge the keys it
// saved into it again (selkora_store_resync), push the result back. A pull
// that fails pushes nothing, so a stale folder never overwrites another tab's save.
(function () {
  var running = false, again = false;
  Module['selkoraStoreSyncs'] = 0;  // finished copies, for the browser tests

  function copyOnce(done) {
    FS.syncfs(true, function (pullErr) {
      if (pullErr) {
        console.warn('selkora: cannot read the saved store from IndexedDB:', pullErr);
        done();
        return;
      }
      var resync = Module['_selkora_store_resync'];
      if (!resync || !resync()) console.warn('selkora: cannot merge the store after reading IndexedDB');
      FS.syncfs(false, function (pushErr) {
        if (pushErr) console.warn('selkora: cannot save the store to IndexedDB:', pushErr);
        else Module['selkoraStoreSyncs']++;
        done();
      });
    });
  }

  // One copy at a time in this tab; a request made meanwhile runs once it is done.
  Module['selkoraSyncStore'] = function () {
    if (running) { again = true; return; }
    running = true;
    var finished = function () {
      running = false;
      if (again) { again = false; Module['selkoraSyncStore'](); }
    };
    if (navigator.locks && navigator.locks.request) {
      navigator.locks.request('selkora-store', function () {
        return new Promise(function (resolve) { copyOnce(resolve); });
      }).then(finished, function (e) { console.warn('selkora: store lock failed:', e); finished(); });
    } else {
      copyOnce(finished);
    }
  };
})();
