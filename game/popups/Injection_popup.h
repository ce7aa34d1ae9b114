#pragma once
// The blood test: under the cover a blood-test picture and 21 wandering
// drops; every touch that begins on the frame gathers the drops there.
#include "game/popups/scan_popup.h"

class Injection_popup : public selkora::Scan_popup {
public:
    static constexpr int kDrops = 21;
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Injection_popup>(); }
    bool init() override;

    eng::Sprite* Blood_drops[kDrops] = {};

protected:
    void raise_revealed() override;
    eng::Vec2 parked_brush(eng::Vec2 t) const override;
    void frame_touched(const eng::Touch& t) override;
};
