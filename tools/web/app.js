// The page around the game, loaded before it: the offline copy, sound on the
// first touch, a screen that stays awake while a child plays, and none of the
// browser's own gestures (zoom, pull to refresh, long-press menu, selection).
'use strict';
(function () {
  var app = window.selkoraApp = {
    audioContexts: [],     // every AudioContext the game made
    wakeLock: null,        // the held screen wake lock, if any
    idleMs: 3 * 60 * 1000  // no touch for this long lets the screen sleep
  };

  // ---- Sound --------------------------------------------------------------
  // Phones start an AudioContext suspended until a person's gesture, and
  // Safari counts a touch only once it ends. Every context made is tracked, so
  // each gesture and each return to the page can wake all of them.
  ['AudioContext', 'webkitAudioContext'].forEach(function (name) {
    var Base = window[name];
    if (typeof Base !== 'function') return;
    var Tracked = class extends Base {
      constructor() {
        super(...arguments);
        app.audioContexts.push(this);
      }
    };
    window[name] = Tracked;
  });

  function resumeSound() {
    app.audioContexts.forEach(function (ctx) {
      // 'interrupted' is Safari's state after a call or a lock of the phone.
      if (ctx.state !== 'running' && ctx.state !== 'closed') ctx.resume().catch(function () {});
    });
  }

  // ---- Screen kept awake --------------------------------------------------
  var idleTimer = 0;

  function releaseWakeLock() {
    clearTimeout(idleTimer);
    var lock = app.wakeLock;
    app.wakeLock = null;
    if (lock && lock !== 'asking') lock.release().catch(function () {});
  }

  function keepAwake() {
    clearTimeout(idleTimer);
    idleTimer = setTimeout(releaseWakeLock, app.idleMs);
    if (app.wakeLock || document.hidden || !navigator.wakeLock) return;
    app.wakeLock = 'asking';
    navigator.wakeLock.request('screen').then(function (lock) {
      // The page may have gone away or idled while the browser answered.
      if (app.wakeLock !== 'asking' || document.hidden) { lock.release().catch(function () {}); return; }
      app.wakeLock = lock;
      // The browser drops the lock itself when the page is hidden.
      lock.addEventListener('release', function () { if (app.wakeLock === lock) app.wakeLock = null; });
    }, function () {
      if (app.wakeLock === 'asking') app.wakeLock = null;
    });
  }

  // Installed in full screen, the phone may hold the portrait picture upright itself.
  var orientationAsked = false;
  function holdPortrait() {
    if (orientationAsked) return;
    orientationAsked = true;
    var o = screen.orientation;
    var installed = window.matchMedia('(display-mode: fullscreen), (display-mode: standalone)').matches;
    if (installed && o && o.lock) o.lock('portrait').catch(function () {});
  }

  function onGesture() {
    resumeSound();
    keepAwake();
    holdPortrait();
  }
  ['pointerup', 'touchend', 'mousedown', 'keydown'].forEach(function (type) {
    window.addEventListener(type, onGesture, true);
  });

  document.addEventListener('visibilitychange', function () {
    if (document.hidden) {
      releaseWakeLock();
    } else {
      // Browsers that suspended the sound in the background keep it suspended.
      resumeSound();
      keepAwake();
      checkForUpdate();
    }
  });

  // ---- No browser gestures over the game ----------------------------------
  function cancel(e) { e.preventDefault(); }
  // The long-press menu, text selection and Safari's pinch and double-tap gestures.
  ['contextmenu', 'selectstart', 'dblclick', 'gesturestart', 'gesturechange'].forEach(function (type) {
    document.addEventListener(type, cancel, { capture: true, passive: false });
  });
  // Safari zooms on two fingers even with user-scalable=no; the game still
  // gets the touches, as only the browser's default is cancelled.
  document.addEventListener('touchmove', function (e) {
    if (e.touches.length > 1) e.preventDefault();
  }, { capture: true, passive: false });

  // ---- The offline copy and the game --------------------------------------
  var started = false;
  function startGame() {
    if (started) return;
    started = true;
    // selkora.js takes the data as it runs (boot.js): it runs once the data is in.
    selkoraLoads.start();
    selkoraLoads.when('data', function () {
      var script = document.createElement('script');
      script.src = 'selkora.js';
      script.async = true;
      document.body.appendChild(script);
    });
  }

  var registration = null;
  function checkForUpdate() {
    if (registration) registration.update().catch(function () {});
  }

  if (!('serviceWorker' in navigator)) {
    startGame();
    return;
  }
  // A page no service worker serves has nothing waiting to switch to.
  if (!navigator.serviceWorker.controller) startGame();
  navigator.serviceWorker.getRegistration().then(function (reg) {
    // A build fetched during the last visit waits for the old one to be let
    // go. The game has not loaded yet, so switch now and load the page again
    // from the new build: its files never mix with the old ones.
    if (reg && reg.waiting && navigator.serviceWorker.controller) {
      // Even a game that has begun meanwhile reloads: from here on its files would come from the new build.
      navigator.serviceWorker.addEventListener('controllerchange', function () { location.reload(); });
      reg.waiting.postMessage('selkora-activate');
      setTimeout(startGame, 3000);  // a switch that never comes still starts the game
      return;
    }
    startGame();
  }, startGame);
  navigator.serviceWorker.register('sw.js').then(function (reg) { registration = reg; }, function (err) {
    console.warn('selkora: no offline copy:', err);
  });
})();
