// Downloads selkora.data and compiles selkora.wasm beside the page (boot.js
// starts this worker): their 6 MB never pass through the page's own thread,
// which is busy with its start meanwhile. Each result goes to the page as it
// is ready ({what: 'data', buffer} handed over, not copied; {what: 'wasm',
// module}), or {what, error} for the page to fetch it itself; the download's
// progress as {what: 'progress', loaded, total}.
//
// Then the first screen's pictures, decoded here from the data (png_rgba.js)
// while the page runs selkora.js and starts the game: each as
// {what: 'picture', png, width, height, rgba} (both buffers handed over), and
// {what: 'pictures'} once all are sent, or {what: 'pictures', error}. The game
// takes a picture only when its file's bytes are the very ones decoded here,
// and decodes any other itself, never waiting for this worker.
'use strict';

// Where the first screen's pictures lie in selkora.data, [start, end) each in
// the order the game asks for them: filled in by tools/web/build.
const FIRST_PICTURES = [];

function fail(what, e) {
  postMessage({ what, error: String((e && e.message) || e) });
}

// By XHR, for its progress events (a fetch read chunk by chunk for them was
// left counted as an aborted download by Chromium once served by the
// service worker).
function data() {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', 'selkora.data');
    xhr.responseType = 'arraybuffer';
    let told = 0;
    xhr.onprogress = (e) => {
      // The size on the wire (a compressed answer's is smaller): the progress is only a guide.
      if (!e.lengthComputable || e.loaded - told < e.total / 50) return;
      told = e.loaded;
      postMessage({ what: 'progress', loaded: e.loaded, total: e.total });
    };
    xhr.onload = () => {
      if (xhr.status !== 200 || !xhr.response) {
        reject(new Error(`selkora.data: HTTP ${xhr.status}`));
        return;
      }
      // Copied out before the data goes to the page: a few hundred KB.
      const pictures = FIRST_PICTURES.filter(([start, end]) => end <= xhr.response.byteLength)
        .map(([start, end]) => new Uint8Array(xhr.response.slice(start, end)));
      postMessage({ what: 'data', buffer: xhr.response }, [xhr.response]);
      resolve(pictures);
    };
    xhr.onerror = () => reject(new Error('selkora.data: the download failed'));
    xhr.send();
  });
}

async function wasm() {
  const get = () => fetch('selkora.wasm', { credentials: 'same-origin' }).then((response) => {
    if (!response.ok) throw new Error(`selkora.wasm: HTTP ${response.status}`);
    return response;
  });
  let module;
  try {
    module = await WebAssembly.compileStreaming(get());
  } catch (e) {
    // A server that sends another type than application/wasm: compiled from its bytes.
    module = await WebAssembly.compile(await (await get()).arrayBuffer());
  }
  // A browser that cannot hand a module to the page throws here: the page then compiles its own.
  postMessage({ what: 'wasm', module });
}

async function decode(pictures) {
  importScripts('png_rgba.js');
  for (const png of pictures) {
    const picture = await self.selkoraPngRgba(png);
    if (!picture) continue;  // not one this decoder takes: the game decodes it
    postMessage({ what: 'picture', png: png.buffer, width: picture.width, height: picture.height,
      rgba: picture.rgba.buffer }, [png.buffer, picture.rgba.buffer]);
  }
  postMessage({ what: 'pictures' });
}

data().then((pictures) => decode(pictures).catch((e) => fail('pictures', e)), (e) => {
  fail('data', e);
  fail('pictures', 'no data');
});
wasm().catch((e) => fail('wasm', e));
