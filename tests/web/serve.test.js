// tools/web/serve as a browser meets it: the precompressed copies sent to
// whoever takes their encoding, with the file's own type and the headers a
// cache needs, and a first visit in Chromium that costs a fraction of the
// plain files on the wire while the offline copy still checks every file.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawn } = require('node:child_process');
const { root, site, PHONE, copySite, launch, waitFirstFrame, waitOffline } = require('./phone');

// tools/web/serve on a free port for `dir`; resolves once it answers.
function startServe(dir) {
  const child = spawn(path.join(root, 'tools', 'web', 'serve'), ['0', dir], { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let out = '';
    // Its request log, kept for a failure to start.
    child.stderr.on('data', (d) => { if (out.length < 10000) out += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ port: Number(m[1]), close: () => new Promise((r) => { child.once('exit', r); child.kill(); }) });
    });
    child.once('exit', (code) => reject(new Error(`serve stopped (${code}): ${out}`)));
  });
}

// A relay in front of `port` that counts the bytes the server sends.
function countingRelay(port) {
  const relay = net.createServer((client) => {
    const upstream = net.connect(port, '127.0.0.1');
    upstream.on('data', (d) => { relay.bytes += d.length; });
    client.pipe(upstream).pipe(client);
    const end = () => { client.destroy(); upstream.destroy(); };
    client.on('error', end);
    upstream.on('error', end);
    client.on('close', end);
    upstream.on('close', end);
  });
  relay.bytes = 0;
  return new Promise((resolve) => relay.listen(0, '127.0.0.1', () => resolve(relay)));
}

function get(port, name, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: `/${name}`, method, headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on('error', reject);
    req.end();
  });
}

function decoded(r) {
  const enc = r.headers['content-encoding'];
  return enc === 'br' ? zlib.brotliDecompressSync(r.body) : enc === 'gzip' ? zlib.gunzipSync(r.body) : r.body;
}

let serve;
test.before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'selkora.wasm.br')), `no precompressed web build in ${site} (run tools/web/build)`);
  serve = await startServe(site);
});
test.after(async () => { if (serve) await serve.close(); });

test('each browser gets the copy its Accept-Encoding takes, with the file\'s own type', async () => {
  const cases = [
    // file, Accept-Encoding, encoding sent, type
    ['selkora.wasm', 'gzip, deflate, br, zstd', 'br', 'application/wasm'],
    ['selkora.wasm', 'gzip', 'gzip', 'application/wasm'],
    ['selkora.wasm', 'br;q=0, gzip;q=0.5', 'gzip', 'application/wasm'],
    ['selkora.wasm', '', undefined, 'application/wasm'],
    ['selkora.wasm', 'identity', undefined, 'application/wasm'],
    ['selkora.data', 'br', 'br', 'application/octet-stream'],
    ['selkora.js', 'gzip, br', 'br', 'text/javascript'],
    ['', 'gzip, br', 'br', 'text/html'],
    ['manifest.webmanifest', 'gzip', 'gzip', 'application/manifest+json'],
    // A picture is compressed already: it has no copy.
    ['icon-192.png', 'gzip, br', undefined, 'image/png'],
  ];
  for (const [name, accept, encoding, type] of cases) {
    const what = `${name || '/'} for "${accept}"`;
    const r = await get(serve.port, name, accept ? { 'Accept-Encoding': accept } : {});
    assert.equal(r.status, 200, what);
    assert.equal(r.headers['content-encoding'], encoding, what);
    assert.equal(r.headers['content-type'].split(';')[0], type, what);
    assert.equal(Number(r.headers['content-length']), r.body.length, what);
    assert.ok(decoded(r).equals(fs.readFileSync(path.join(site, name || 'index.html'))), `${what}: the file's own bytes`);
    if (encoding || name.endsWith('.wasm')) assert.equal(r.headers.vary, 'Accept-Encoding', what);
    assert.equal(r.headers['cache-control'], 'no-cache', what);
  }
  // A revalidation of an unchanged file is answered without a body, whichever copy it holds.
  const first = await get(serve.port, 'selkora.wasm', { 'Accept-Encoding': 'br' });
  const again = await get(serve.port, 'selkora.wasm', { 'Accept-Encoding': 'br', 'If-Modified-Since': first.headers['last-modified'] });
  assert.equal(again.status, 304);
  assert.equal(again.body.length, 0);
  const head = await get(serve.port, 'selkora.wasm', { 'Accept-Encoding': 'gzip' }, 'HEAD');
  assert.equal(head.headers['content-encoding'], 'gzip');
  assert.equal(head.body.length, 0);
  assert.equal((await get(serve.port, 'nothing-here.js', { 'Accept-Encoding': 'br' })).status, 404);
});

test('a copy older than its file is never sent', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'selkora-serve-'));
  try {
    fs.writeFileSync(path.join(dir, 'index.html'), 'new');
    fs.writeFileSync(path.join(dir, 'index.html.gz'), zlib.gzipSync('old'));
    const past = new Date(Date.now() - 60000);
    fs.utimesSync(path.join(dir, 'index.html.gz'), past, past);
    const stale = await startServe(dir);
    try {
      const r = await get(stale.port, '', { 'Accept-Encoding': 'gzip' });
      assert.equal(r.headers['content-encoding'], undefined);
      assert.equal(r.body.toString(), 'new');
    } finally {
      await stale.close();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a first visit costs far less on the wire, and the offline copy still checks out', async () => {
  // The same build without its copies, as the site was served before.
  const plainDir = copySite('plain');
  const plain = await startServe(plainDir);
  const browser = await launch();
  const visit = async (port) => {
    const relay = await countingRelay(port);
    const context = await browser.newContext(PHONE);
    try {
      const page = await context.newPage();
      await page.goto(`http://127.0.0.1:${relay.address().port}/`);
      await waitFirstFrame(page);
      // The service worker has fetched and checked every file of the build.
      await waitOffline(page);
      return relay.bytes;
    } finally {
      await context.close();
      relay.close();
    }
  };
  try {
    const before = await visit(plain.port);
    const after = await visit(serve.port);
    console.log(`# first visit on the wire: ${before} bytes with the plain files, ${after} with the precompressed copies`);
    const wasm = fs.statSync(path.join(site, 'selkora.wasm')).size;
    // The game's code alone shrinks by more than half.
    assert.ok(before - after > wasm / 2, `saved only ${before - after} bytes`);
  } finally {
    await browser.close();
    await plain.close();
    fs.rmSync(plainDir, { recursive: true, force: true });
  }
});
