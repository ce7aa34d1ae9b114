#pragma once
// The baby scan: rubbing the cover shows the baby inside the mother.
#include "game/popups/scan_popup.h"

class Baby_Popup : public selkora::Scan_popup {
public:
    static std::unique_ptr<eng::Scene> create_scene() { return selkora::create_scene<Baby_Popup>(); }
    bool init() override;

    eng::Sprite* Scan_background = nullptr;

protected:
    void raise_revealed() override;
    eng::Vec2 parked_brush(eng::Vec2 t) const override;
};
