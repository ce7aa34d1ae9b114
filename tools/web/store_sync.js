// Runs inside selkora.js after pre.js (linked with --pre-js): saving the
// store's folder to IndexedDB so that two tabs never undo each other's
// progress. Every copy runs under one lock shared by the tabs: pull the
// browser's copy into the page's folder, let the game merge what it has not
// pushed yet into it again (selkora_store_resync: progress kept at the further
// of the two), push the result back. A pull that fails pushes nothing, so a
// stale folder never overwrites another tab's save; a push that fails keeps
// the game's keys waiting, and is tried again at the next save and when the
// page is hidden. A tab that pushed tells the others, which pull at once, so
// a tab left open shows the progress another one made.
(function () {
  var MOUNT = '/selkora';
  var running = false, again = false;
  var pushWaiting = false;  // a push failed: the folder holds what IndexedDB lacks
  var channel = null;
  Module['selkoraStoreSyncs'] = 0;  // finished copies, for the browser tests

  // IDBFS keeps its connection for the page's life. Once the browser closes it
  // (the site's data cleared while the game runs) every use fails with "The
  // database connection is closing": forgotten, the next use opens it anew.
  function forgetConnection() {
    var db = IDBFS.dbs[MOUNT];
    delete IDBFS.dbs[MOUNT];
    if (db) try { db.close(); } catch (e) {}
  }
  function watchConnection() {
    var db = IDBFS.dbs[MOUNT];
    if (db && !db.selkoraWatched) {
      db.selkoraWatched = true;
      db.addEventListener('close', function () { if (IDBFS.dbs[MOUNT] === db) delete IDBFS.dbs[MOUNT]; });
    }
  }

  // FS.syncfs with one answer for certain: a transaction that aborts (a full
  // disk, a connection closed under it) may never call back.
  function syncfs(populate, callback) {
    var answered = false;
    var timer = setTimeout(function () { answer(new Error('IndexedDB did not answer within 10 s')); }, 10000);
    function answer(err) {
      if (answered) return;
      answered = true;
      clearTimeout(timer);
      if (err) forgetConnection();
      else watchConnection();
      callback(err);
    }
    try {
      FS.syncfs(populate, answer);
    } catch (e) {
      answer(e);
    }
  }

  // A failure on a connection that was open is tried once more on a new one.
  function syncfsRetried(populate, callback) {
    var hadConnection = !!IDBFS.dbs[MOUNT];
    syncfs(populate, function (err) {
      if (err && hadConnection) syncfs(populate, callback);
      else callback(err);
    });
  }

  function copyOnce(done) {
    syncfsRetried(true, function (pullErr) {
      if (pullErr) {
        console.warn('selkora: cannot read the saved store from IndexedDB:', pullErr);
        done();
        return;
      }
      // 2: this tab had keys of its own to merge, 1: nothing of its own.
      var merged = Module['_selkora_store_resync']();
      if (!merged) {
        console.warn('selkora: cannot merge the store after reading IndexedDB');
        done();
        return;
      }
      syncfsRetried(false, function (pushErr) {
        if (pushErr) {
          pushWaiting = true;
          console.warn('selkora: cannot save the store to IndexedDB (tried again at the next save):', pushErr);
        } else {
          pushWaiting = false;
          Module['_selkora_store_pushed']();
          Module['selkoraStoreSyncs']++;
          // Only news is told: a tab that pulled because it was told adds nothing.
          if (channel && merged === 2) channel.postMessage('saved');
        }
        done();
      });
    });
  }

  // One copy at a time in this tab; a request made meanwhile runs once it is done.
  function syncStore() {
    if (Module['selkoraNoStore']) return;
    if (running) { again = true; return; }
    running = true;
    var finished = function () {
      running = false;
      if (again) { again = false; syncStore(); }
    };
    if (navigator.locks && navigator.locks.request) {
      navigator.locks.request('selkora-store', function () {
        return new Promise(function (resolve) { copyOnce(resolve); });
      }).then(finished, function (e) { console.warn('selkora: store lock failed:', e); finished(); });
    } else {
      copyOnce(finished);
    }
  }
  Module['selkoraSyncStore'] = syncStore;

  if (!Module['selkoraNoStore'] && typeof BroadcastChannel === 'function') {
    channel = new BroadcastChannel('selkora-store');
    // Only once the game runs: its first copy follows its start-up.
    channel.onmessage = function () { if (Module['calledRun']) syncStore(); };
  }
  // The game saves on going to the background too, but a waiting push must
  // not depend on it: the page may be gone before it shows again.
  document.addEventListener('visibilitychange', function () {
    if (document.hidden && pushWaiting) syncStore();
  });

  // Browsers may clear a site's storage when space runs short, and Safari
  // clears what a site's scripts stored once it goes unused for a week, unless
  // the site is on the home screen. Asked once progress is saved, or at the
  // start when installed; the answer goes to the log.
  var keepAsked = false;
  Module['selkoraKeepStore'] = function () {
    if (keepAsked || Module['selkoraNoStore']) return;
    keepAsked = true;
    var storage = navigator.storage;
    if (!storage || !storage.persist) {
      console.log('selkora: this browser cannot be asked to keep the saved progress');
      return;
    }
    (storage.persisted ? storage.persisted() : Promise.resolve(false)).then(function (kept) {
      if (kept) {
        console.log('selkora: persistent storage: already granted');
        return;
      }
      return storage.persist().then(function (granted) {
        console.log(granted ? 'selkora: persistent storage: granted' :
          'selkora: persistent storage: not granted, the browser may clear the saved progress');
      });
    }).catch(function (e) { console.warn('selkora: cannot ask to keep the saved progress:', e); });
  };
  var installed = window.matchMedia &&
    window.matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches;
  if (installed) Module['selkoraKeepStore']();
})();
