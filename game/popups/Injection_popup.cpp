/*
 * Sets up the blood test for Scan_popup, which handles the touches and punches holes in the cover.
 * This code supplies the picture beneath, a table of drops that wander without end, and the hooks
 * the base calls: one before each punch to raise what lies under the canvas, one after it to park
 * the brush, and one when a touch takes hold of the frame.
 */
#include "game/popups/Injection_popup.h"

#include <vector>

using namespace eng::act;

namespace {
// A point in design units and the seconds taken to reach it from the one before, so speed depends
// on the distance too.
struct Waypoint {
    float x, y, seconds;
};
// The drops' images and endless paths, each from (150, 640) through its waypoints and round again.
struct Drop {
    const char* image;
    std::vector<Waypoint> path;
};
// One row per drop, so kDrops must change along with the rows: a missing row would leave a drop
// with no image and an empty path. The first row has seven 1 s moves and repeats every 7 s, while
// the third takes 2+1+2+2+2 = 9 s, so the drops drift apart.
const Drop kDropTable[Injection_popup::kDrops] = {
    {"Blood_Drops_1.png", {{90, 170, 1}, {50, 110, 1}, {180, 120, 1}, {90, 140, 1}, {50, 160, 1}, {180, 80, 1}, {50, 140, 1}}},
    {"Blood_Drops_2.png", {{90, 150, 1}, {50, 140, 1}, {180, 120, 1}, {180, 80, 1}, {90, 170, 1}}},
    {"Blood_Drops_3.png", {{90, 140, 2}, {180, 80, 1}, {90, 140, 2}, {50, 110, 2}, {180, 80, 2}}},
    {"Blood_Drops_1.png", {{100, 250, 2}, {500, 340, 2}, {680, 420, 2}, {380, 780, 2}, {690, 670, 2}}},
    {"Blood_Drops_2.png", {{400, 650, 2}, {320, 340, 2}, {370, 820, 2}, {420, 550, 2}, {400, 300, 2}}},
    {"Blood_Drops_3.png", {{367, 140, 2}, {327, 190, 1}, {560, 760, 2}, {445, 300, 2}, {321, 700, 2}}},
    {"Blood_Drops_1.png", {{634, 465, 2}, {327, 190, 1}, {560, 760, 2}, {280, 690, 2}, {321, 700, 2}}},
    {"Blood_Drops_2.png", {{544, 465, 2}, {327, 600, 1}, {560, 867, 2}, {280, 328, 2}, {321, 741, 2}}},
    {"Blood_Drops_3.png", {{378, 390, 2}, {327, 600, 1}, {560, 867, 2}, {280, 650, 2}, {120, 741, 2}}},
    {"Blood_Drops_1.png", {{190, 390, 2}, {760, 600, 1}, {310, 867, 2}, {280, 683, 2}, {641, 741, 2}}},
    {"Blood_Drops_3.png", {{190, 390, 2}, {200, 600, 1}, {560, 867, 2}, {320, 683, 2}, {641, 741, 2}}},
    {"Blood_Drops_2.png", {{25, 390, 2}, {760, 190, 1}, {310, 867, 2}, {280, 683, 2}, {400, 741, 2}}},
    {"Blood_Drops_3.png", {{460, 390, 2}, {120, 600, 1}, {421, 661, 2}, {650, 683, 2}, {641, 900, 2}}},
    {"Blood_Drops_1.png", {{354, 842, 2}, {232, 390, 1}, {400, 444, 2}, {450, 761, 2}, {641, 741, 2}}},
    {"Blood_Drops_2.png", {{320, 390, 2}, {760, 140, 1}, {310, 200, 2}, {450, 683, 2}, {670, 130, 2}}},
    // The middle of the screen, among the other drops' first waypoints.
    {"Blood_Drops_3.png", {{560, 390, 2}, {760, 90, 1}, {310, 867, 2}, {280, 150, 2}, {324, 520, 2}}},
    {"Blood_Drops_1.png", {{190, 390, 2}, {190, 210, 1}, {33, 678, 2}, {280, 450, 2}, {603, 741, 2}}},
    {"Blood_Drops_2.png", {{460, 390, 2}, {760, 310, 1}, {310, 867, 2}, {280, 910, 2}, {641, 310, 2}}},
    {"Blood_Drops_3.png", {{190, 390, 2}, {760, 550, 1}, {310, 460, 2}, {280, 720, 2}, {641, 345, 2}}},
    {"Blood_Drops_1.png", {{190, 390, 2}, {760, 156, 1}, {310, 354, 2}, {280, 90, 2}, {641, 741, 2}}},
    {"Blood_Drops_2.png", {{190, 390, 2}, {760, 463, 1}, {310, 533, 2}, {280, 423, 2}, {641, 110, 2}}},
};
}  // namespace

bool Injection_popup::init() {
    if (!eng::Layer::init()) return false;
    read_frame();
    Reveal_image = add_sprite_centred("blood_test_image_1.png");
    Cover_image = add_sprite_centred("blood_test_image_2.png");
    add_scan_frame();
    for (int i = 0; i < kDrops; ++i) Blood_drops[i] = add_sprite(kDropTable[i].image, 150, 640);
    for (int i = 0; i < kDrops; ++i) {
        std::vector<eng::ActionPtr> path;
        // The moves go to fixed points, so (150, 640) is only the start: later laps run from the
        // last waypoint straight to the first. The table holds design points, and dp can turn them
        // into view positions only once read_frame has run.
        for (const Waypoint& w : kDropTable[i].path) path.push_back(move_to(w.seconds, dp(w.x, w.y)));
        Blood_drops[i]->run_action(repeat_forever(sequence(std::move(path))));
    }
    add_back_button();
    // The canvas draws the cover and the back button as soon as it is made, so it has to come
    // after both.
    add_canvas();
    add_brush();
    return true;
}

void Injection_popup::raise_revealed() {
    Reveal_image->set_local_z(2);
    // The drops go up with the picture, so that it does not cover them, and stay under the canvas
    // at 3, where the holes show them.
    for (eng::Sprite* d : Blood_drops) d->set_local_z(2);
}

// Left of the finger and a little above it, in proportion to the view: at 1024 by 768 that is 10
// each way.
eng::Vec2 Injection_popup::parked_brush(eng::Vec2 t) const { return {t.x - 10 * W / 1024, t.y + 10 * H / 768}; }

// Their actions are not stopped, so the drops are gathered only for the moment and their paths go
// on.
void Injection_popup::frame_touched(const eng::Touch& t) {
    for (eng::Sprite* d : Blood_drops) d->set_position(t.location);
}
