#pragma once
// Showing a frame drawn one pixel a point in a window of another size: scaled
// to fit with bilinear filtering, centred, the rest of the window a bar
// colour. Without a GPU this is the only scaled pass of a frame.
#include <cstdint>
#include <vector>

namespace eng::platform {

// Where a `fw` x `fh` frame shows in a `ww` x `wh` window: as large as fits,
// centred (whole pixels rounded down, as SDL maps touches into it).
struct FrameRect {
    int x = 0, y = 0, w = 0, h = 0;
};
FrameRect letterbox(int fw, int fh, int ww, int wh);

// A 32-bit pixel layout with 8-bit channels: where each channel's byte sits,
// and the bits set in every written pixel (an alpha channel's, so it shows opaque).
struct PixelLayout {
    int r_shift = 16, g_shift = 8, b_shift = 0;
    uint32_t always = 0;
};

class FrameScaler {
public:
    // Writes the ARGB frame `src` into the window pixels `dst` as letterbox()
    // places it, every other pixel `bar` (0xRRGGBB). With only the frame's
    // pixels `changed` changed since the last call, only the window pixels
    // made from them are written (the bars then stay as they are). Returns
    // the window pixels written.
    FrameRect show(const uint32_t* src, int sw, int sh, int src_pitch, uint32_t* dst, int dw, int dh, int dst_pitch,
                   const PixelLayout& layout, uint32_t bar, const FrameRect* changed = nullptr);

private:
    void tables(int sw, int sh, const FrameRect& r);
    // Kept between frames: the size they were made for, each output column's
    // two source columns and the weight of the second, the same for rows.
    int sw_ = 0, sh_ = 0;
    FrameRect made_{};
    std::vector<int> col_, row_;
    std::vector<uint16_t> col_w_;  // four copies a column, one per channel
    std::vector<uint16_t> row_w_;
    std::vector<uint32_t> mixed_, out_;  // one row each
};

}  // namespace eng::platform
