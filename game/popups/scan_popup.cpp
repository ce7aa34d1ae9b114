#include "game/popups/scan_popup.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/render_texture.h"
#include "game/shell/settings.h"

namespace selkora {

void Scan_popup::add_scan_frame() { Scan_frame = add_sprite("Rectangle.png", 384, 512, 10); }

void Scan_popup::add_back_button() { Back_button = add_sprite("back_btn.png", 100, 890, 11); }

void Scan_popup::add_canvas() {
    auto canvas = eng::RenderTexture::create(int(W), int(H));
    canvas->set_position(dp(384, 512));
    // The canvas holds the cover with its alpha already applied.
    canvas->sprite()->set_blend({eng::gl::ONE, eng::gl::ONE_MINUS_SRC_ALPHA});
    Cover_canvas = add_child(std::move(canvas), 3);
    _clearTexture();
}

void Scan_popup::add_brush() {
    auto brush = eng::Sprite::create("CloseNormal.png");
    brush->set_position(dp(100000, 100000));
    brush->set_scale(times(4, sx), times(4, sy));
    brush->set_blend(eng::BlendFunc::erase());
    Brush = add_child(std::move(brush), -1);
    _clearTexture();
}

void Scan_popup::_clearTexture() {
    eng::Director::get().textures().remove_unused();
    Cover_canvas->clear({0, 0, 0, 255});
    Cover_canvas->begin();
    Cover_canvas->draw_node(Cover_image);
    Cover_canvas->draw_node(Back_button);
    Cover_canvas->end();
}

void Scan_popup::_drawTexture() {
    eng::Director::get().textures().remove_unused();
    Cover_canvas->render_now();
    raise_revealed();
    Cover_canvas->begin();
    Cover_canvas->draw_node(Brush);
    Cover_canvas->end();
    // A pending redraw keeps its time: a burst of punches is covered again 0.1 s after its first.
    SELKORA_AFTER(0.1, _back_image);
}

void Scan_popup::_back_image() { _clearTexture(); }

void Scan_popup::_Tap_Sound() { play_sound("Button.mp3"); }

bool Scan_popup::touch_began(const eng::Touch& t) {
    const bool back = press_to_leave(Back_button, t);
    if (back) {
        _Tap_Sound();
        eng::Director::get().pop_scene();
    }
    if (hit(Scan_frame, t)) {
        frame_touched(t);
        _Tap_Sound();
        Scan_on = true;
    } else if (settings().tap_to_place && !Scan_on && hit(Reveal_image, t)) {
        // A tap anywhere on the picture takes the frame there, as a touch on it would.
        frame_touched(t);
        _Tap_Sound();
        Scan_on = true;
    }
    // Each tap is a punch where it lands, as a move of the frame there is.
    if (settings().tap_to_place && Scan_on && !back) touch_moved(t);
    return true;
}

void Scan_popup::touch_moved(const eng::Touch& t) {
    if (!Scan_on) return;
    const eng::Vec2 T = t.location;
    Scan_frame->set_position(T);
    if (!hit(Reveal_image, t)) return;
    // The finger's distance from the view origin, in design points.
    const float Dx = T.x / sx, Dy = T.y / sy;
    const float d = std::sqrt(Dx * Dx + Dy * Dy);
    const int n = int(d);
    if (d > 1) {
        // On the line from the view origin to the finger, a design point or two short, then raised.
        const float k = float(n - 1) / d;
        Brush->set_position(T.x * k, T.y * k + 50 * H / 1024);
        _drawTexture();
        Brush->set_position(parked_brush(T));
    }
}

void Scan_popup::touch_ended(const eng::Touch& t) {
    eng::log("Width=%f  Height=%f", t.location.x, t.location.y);
}

// A scan taken away stops: the frame no longer follows later touches.
void Scan_popup::touch_cancelled(const eng::Touch&) { Scan_on = false; }

}  // namespace selkora
