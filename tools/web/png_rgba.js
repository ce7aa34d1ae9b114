// A PNG's pixels as the game's own decoder gives them (8-bit RGBA rows, top
// first), decoded by the browser's inflate (DecompressionStream) and the PNG
// row filters here: lossless, so the very same bytes. load_worker.js decodes
// the first screen's pictures with it beside the page. Only what the game's
// pictures are (8-bit RGBA, not interlaced) is decoded; anything else, or
// anything damaged, gives null and is left to the game's decoder.
//
//   selkoraPngRgba(Uint8Array png) -> Promise of {width, height, rgba: Uint8Array} or null
//   (rejects when the browser has no DecompressionStream)
'use strict';
self.selkoraPngRgba = (function () {
  const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const type = (b, at) => String.fromCharCode(b[at], b[at + 1], b[at + 2], b[at + 3]);
  const be32 = (b, at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;

  // The header's size and the compressed rows, or null when not decoded here.
  function chunks(png) {
    if (png.length < 33 || SIGNATURE.some((v, i) => png[i] !== v) || type(png, 12) !== 'IHDR') return null;
    const width = be32(png, 16), height = be32(png, 20);
    // 8 bits, RGBA, deflate, the one filter method, not interlaced.
    if (!width || !height || png[24] !== 8 || png[25] !== 6 || png[26] !== 0 || png[27] !== 0 || png[28] !== 0) return null;
    const parts = [];
    let at = 8, ended = false;
    while (at + 12 <= png.length) {
      const length = be32(png, at), name = type(png, at + 4);
      if (at + 12 + length > png.length) return null;
      // Apple's variant stores its pixels otherwise.
      if (name === 'CgBI') return null;
      if (name === 'IDAT') parts.push(png.subarray(at + 8, at + 8 + length));
      at += 12 + length;
      if (name === 'IEND') { ended = true; break; }
    }
    return ended && parts.length ? { width, height, parts } : null;
  }

  async function inflate(parts) {
    const stream = new Blob(parts).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The rows' filters undone in place of a copy: `raw` is a filter byte and
  // the row, row after row; four bytes a pixel.
  function unfilter(raw, width, height) {
    const stride = width * 4;
    const out = new Uint8Array(stride * height);
    for (let y = 0, src = 0; y < height; ++y) {
      const filter = raw[src++];
      const row = y * stride, up = row - stride;
      switch (filter) {
        case 0:
          out.set(raw.subarray(src, src + stride), row);
          break;
        case 1:
          for (let i = 0; i < 4; ++i) out[row + i] = raw[src + i];
          for (let i = 4; i < stride; ++i) out[row + i] = (raw[src + i] + out[row + i - 4]) & 255;
          break;
        case 2:
          if (y === 0) out.set(raw.subarray(src, src + stride), row);
          else for (let i = 0; i < stride; ++i) out[row + i] = (raw[src + i] + out[up + i]) & 255;
          break;
        case 3:
          if (y === 0) {
            for (let i = 0; i < 4; ++i) out[row + i] = raw[src + i];
            for (let i = 4; i < stride; ++i) out[row + i] = (raw[src + i] + (out[row + i - 4] >> 1)) & 255;
          } else {
            for (let i = 0; i < 4; ++i) out[row + i] = (raw[src + i] + (out[up + i] >> 1)) & 255;
            for (let i = 4; i < stride; ++i) {
              out[row + i] = (raw[src + i] + ((out[row + i - 4] + out[up + i]) >> 1)) & 255;
            }
          }
          break;
        case 4:
          // On the first row above and above-left are 0: the left pixel is taken.
          if (y === 0) {
            for (let i = 0; i < 4; ++i) out[row + i] = raw[src + i];
            for (let i = 4; i < stride; ++i) out[row + i] = (raw[src + i] + out[row + i - 4]) & 255;
            break;
          }
          for (let i = 0; i < 4; ++i) out[row + i] = (raw[src + i] + out[up + i]) & 255;
          for (let i = 4; i < stride; ++i) {
            const a = out[row + i - 4], b = out[up + i], c = out[up + i - 4];
            const pa = b > c ? b - c : c - b, pb = a > c ? a - c : c - a;
            const pc = a + b > c + c ? a + b - c - c : c + c - a - b;
            out[row + i] = (raw[src + i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c)) & 255;
          }
          break;
        default:
          return null;
      }
      src += stride;
    }
    return out;
  }

  return async function (png) {
    if (typeof DecompressionStream !== 'function') throw new Error('this browser has no DecompressionStream');
    const found = chunks(png);
    if (!found) return null;
    let raw;
    try {
      raw = await inflate(found.parts);
    } catch (e) {
      return null;  // damaged: the game's decoder says how
    }
    if (raw.length !== found.height * (found.width * 4 + 1)) return null;
    const rgba = unfilter(raw, found.width, found.height);
    return rgba && { width: found.width, height: found.height, rgba };
  };
})();
