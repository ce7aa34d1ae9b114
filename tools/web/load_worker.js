// Downloads selkora.data and compiles selkora.wasm beside the page (boot.js
// starts this worker): their 6 MB never pass through the page's own thread,
// which is busy with its start meanwhile. Each result goes to the page as it
// is ready ({what: 'data', buffer} handed over, not copied; {what: 'wasm',
// module}), or {what, error} for the page to fetch it itself; the download's
// progress as {what: 'progress', loaded, total}.
'use strict';

function fail(what, e) {
  postMessage({ what, error: String((e && e.message) || e) });
}

async function data() {
  const response = await fetch('selkora.data', { credentials: 'same-origin' });
  if (!response.ok) throw new Error(`selkora.data: HTTP ${response.status}`);
  // The size on the wire (a compressed answer's is smaller): the progress is only a guide.
  const total = Number(response.headers.get('Content-Length')) || 0;
  const reader = response.body.getReader();
  const chunks = [];
  let loaded = 0, told = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    loaded += value.length;
    if (total && loaded - told >= total / 50) {
      told = loaded;
      postMessage({ what: 'progress', loaded, total });
    }
  }
  const bytes = new Uint8Array(loaded);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.length;
  }
  postMessage({ what: 'data', buffer: bytes.buffer }, [bytes.buffer]);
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

data().catch((e) => fail('data', e));
wasm().catch((e) => fail('wasm', e));
