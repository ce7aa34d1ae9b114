#pragma once
// The contract between the portable core and a platform. The core (this
// folder) never includes a platform header; a platform library realises what
// is listed here, and a game links exactly one of them:
//   platform/  SDL2 on the desktop and, through Emscripten, in the browser.
//
// What a platform provides:
//  1. A PNG decoder, registered at start with set_png_decoder() below: the
//     core hands it every picture (files through read_png_file(), embedded
//     particle textures) and never decodes PNG itself. Registered, not found
//     at link time, so the core links without any platform (its own tests
//     register a small decoder of their own).
//  2. A Renderer (renderer.h): textures from files and from pixels, render
//     targets, triangles. Tests and tools use NullRenderer (null_renderer.h).
//  3. An Audio (audio.h): music and effects by asset name.
//  4. A place for the store: FileStore (store.h) is plain POSIX and needs
//     only a writable folder; the browser realisation mounts one and syncs it.
//  5. The frame loop: read input, turn it into Touch events for the
//     Director, advance the Director by 1/60 s as often as time asks, draw
//     once, present (platform/frame_loop.h). A platform that goes to the
//     background cancels held touches, tells the Application and flushes the
//     store before it stops stepping (platform/run/game_input.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// Straight-alpha RGBA pixels, top row first.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes a whole PNG held in memory. The caller has already checked the
// header's size against its own cap. On failure `error` says why.
using PngDecoder = bool (*)(const uint8_t* data, size_t size, Image& out, std::string& error);

// The decoder every picture goes through from now on (nullptr: none). Set
// before the first picture is asked for; the texture cache's workers read it.
void set_png_decoder(PngDecoder decoder);
PngDecoder png_decoder();

// Decodes with the registered decoder. Without one every picture fails with
// an error that says so (logged by whoever asked), drawn as a stand-in.
bool decode_png_rgba(const uint8_t* data, size_t size, Image& out, std::string& error);

}  // namespace eng
