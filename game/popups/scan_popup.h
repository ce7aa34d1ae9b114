#pragma once
// The check-up popups' rub-free cover: a canvas of the visible size covers
// the pictures below it; dragging the scanner frame punches a brush-sized
// hole just above the finger, and 0.1 s after the first punch of a burst the
// whole cover is drawn again. The back button pops the popup.
#include "game/shell/game_layer.h"

namespace eng {
class RenderTexture;
}

namespace selkora {

class Scan_popup : public GameLayer {
public:
    bool touch_began(const eng::Touch& t) override;
    void touch_moved(const eng::Touch& t) override;
    void touch_ended(const eng::Touch& t) override;
    void touch_cancelled(const eng::Touch& t) override;

    void _clearTexture();  // the cover draw
    void _drawTexture();   // the punch
    void _back_image();
    void _Tap_Sound();

    eng::Sprite* Reveal_image = nullptr;
    eng::Sprite* Cover_image = nullptr;
    eng::Sprite* Scan_frame = nullptr;
    eng::Sprite* Back_button = nullptr;
    eng::RenderTexture* Cover_canvas = nullptr;
    eng::Sprite* Brush = nullptr;
    bool Scan_on = false;

protected:
    // The frame, the back button and the canvas (with its first cover draw).
    void add_scan_frame();
    void add_back_button();
    void add_canvas();
    // The brush, then the cover draw again.
    void add_brush();

    // Brings the pictures that a punch shows above the cover picture.
    virtual void raise_revealed() = 0;
    // Where the brush waits after a punch at T.
    virtual eng::Vec2 parked_brush(eng::Vec2 t) const = 0;
    // A touch began on the frame.
    virtual void frame_touched(const eng::Touch&) {}
};

}  // namespace selkora
