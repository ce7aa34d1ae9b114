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

// The saved store's database is opened while the wasm downloads and
// compiles, not after it (IDBFS keeps the connection for the read and every
// later copy; the page may have asked for it sooner still, see boot.js).
// Only opened: its files are read into the folder in preRun, as writing a
// file needs the wasm's memory, which exists only from then on.
var selkoraStoreOpening = null;  // the reads waiting for that open, while it is under way
setTimeout(function () {
  // This runs once selkora.js has run through: IDBFS is defined by then.
  if (Module['selkoraNoStore'] || Module['calledRun']) return;
  var waiting = selkoraStoreOpening = [];
  var answered = function () {
    if (selkoraStoreOpening !== waiting) return;
    selkoraStoreOpening = null;
    waiting.forEach(function (read) { read(); });
  };
  // A failed or blocked open is met again, and told, by the read itself.
  setTimeout(answered, 3000);
  var open = function () {
    try {
      IDBFS.getDB('/selkora', answered);
    } catch (e) {
      answered();
    }
  };
  // The page may have opened it already (boot.js), sooner still.
  if (typeof selkoraStoreDB === 'undefined' || !selkoraStoreDB) return open();
  selkoraStoreDB.then(function (db) {
    if (db && !IDBFS.dbs['/selkora'] && db.version === IDBFS.DB_VERSION &&
        db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)) IDBFS.dbs['/selkora'] = db;
    else if (db) db.close();
    open();
  }, open);
}, 0);

Module['preRun'] = [].concat(Module['preRun'] || []);

// The package's files into the file system straight as nodes of their
// folder: emscripten's own way opens, writes and closes each of them through
// its path lookups (the package's 346 files: ~120 ms of a profiled page
// slowed 6x that way, ~20 this way).
// Before the package is unpacked (emscripten runs the preRun list from its
// end, and the package's own entry is its first); any other call, or a
// runtime without these parts, goes the usual way.
Module['preRun'].push(function () {
  var usual = Module['FS_createDataFile'];
  if (typeof usual !== 'function' || typeof MEMFS === 'undefined' || typeof MEMFS.createNode !== 'function') return;
  var folders = {};
  // The package names each file whole, as `parent` with no `name`.
  Module['FS_createDataFile'] = function (parent, name, data, canRead, canWrite, canOwn) {
    var slash = typeof parent === 'string' ? parent.lastIndexOf('/') : -1;
    if (name !== null || slash <= 0 || !canOwn || !(data instanceof Uint8Array)) return usual.apply(null, arguments);
    var path = parent.slice(0, slash), base = parent.slice(slash + 1);
    var folder = folders[path] || (folders[path] = FS.lookupPath(path).node);
    // Only into a folder of the page's memory, never over a file of the same name.
    if (!MEMFS.ops_table || folder.node_ops !== MEMFS.ops_table.dir.node || folder.contents[base]) {
      return usual.apply(null, arguments);
    }
    var node = MEMFS.createNode(folder, base, 32768 /* a file */ | FS.getMode(canRead, canWrite), 0);
    node.contents = data;
    node.usedBytes = data.length;
    return node;
  };
});
Module['preRun'].push(function () {
  FS.mkdir('/selkora');
  if (Module['selkoraNoStore']) {
    console.log('selkora: this browser gives the page no IndexedDB: playing on, but progress will not be kept once the page closes');
    return;
  }
  FS.mount(IDBFS, {}, '/selkora');
  // main waits until what was saved before is back in the folder.
  addRunDependency('selkora-store');
  var read = function () {
    FS.syncfs(true, function (err) {
      if (err) console.warn('selkora: cannot read the saved store from IndexedDB:', err);
      removeRunDependency('selkora-store');
    });
  };
  if (selkoraStoreOpening) selkoraStoreOpening.push(read);
  else read();
});
