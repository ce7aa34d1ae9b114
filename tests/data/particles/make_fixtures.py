#!/usr/bin/env python3
"""Writes the particle fixtures that hold binary data: the embedded textures
(gzip and zlib), the picture beside a plist, truncated base64 and a zip bomb.
The other fixtures are plain text, written by hand."""
import base64
import gzip
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# 2x2 straight-alpha RGBA, top row first: the tests check these exact bytes.
PIXELS = [
    [(255, 0, 0, 255), (0, 255, 0, 128)],
    [(0, 0, 255, 255), (255, 255, 255, 0)],
]


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def plist(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
            '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
            '<plist version="1.0">\n<dict>\n'
            '    <key>maxParticles</key><integer>10</integer>\n'
            '    <key>particleLifespan</key><real>1</real>\n'
            + body + '</dict>\n</plist>\n')


def embedded(name, packed, cut=0):
    text = base64.b64encode(packed).decode()
    if cut:
        text = text[:-cut]
    # Wrapped like the designer tools write it.
    lines = "\n".join(text[i:i + 76] for i in range(0, len(text), 76))
    body = ('    <key>textureFileName</key><string>missing_beside.png</string>\n'
            '    <key>textureImageData</key>\n    <string>' + lines + '</string>\n')
    with open(os.path.join(HERE, name), "w") as f:
        f.write(plist(body))


picture = png(PIXELS)
embedded("texture_gzip.plist", gzip.compress(picture, mtime=0))
embedded("texture_zlib.plist", zlib.compress(picture))
embedded("truncated_base64.plist", gzip.compress(picture, mtime=0), cut=9)
# 8 MiB of zeros packs into a few kB: twice the cap on inflated bytes.
embedded("zip_bomb.plist", gzip.compress(bytes(8 << 20), 9, mtime=0))
with open(os.path.join(HERE, "dot.png"), "wb") as f:
    f.write(png([[(255, 255, 255, 255)] * 4] * 4))
