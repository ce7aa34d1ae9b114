#pragma once
// The frame loop every run shares (a window, a browser page, a headless
// replay). One turn has four stages, always in this order:
//   1. input:   the host hands what arrived to the game (touches, background),
//   2. step:    the director advances as many fixed frames as are due,
//   3. draw:    the scene is drawn once, if the host will show this turn,
//   4. present: the host shows what was drawn.
// Hosts differ only in where input comes from and in how many frames are due:
// real time for a window or a page (frame_pacer.h), the script for a replay.
namespace eng {
class Director;
}

namespace eng::platform {

class LoopHost {
public:
    virtual ~LoopHost() = default;
    // False ends the loop (the window closed, the script ran out).
    virtual bool input() = 0;
    virtual int frames_due() = 0;
    // Called after each stepped frame (a recording counts it).
    virtual void stepped() {}
    virtual bool draw_due(int stepped) { return stepped > 0; }
    // A live loop keeps the last frame up while a picture is still decoding
    // rather than wait for it; a replay draws every frame it draws whole.
    virtual bool live() const { return false; }
    virtual void present() {}
    // A live frame that was not drawn, its pictures still decoding.
    virtual void not_drawn() {}
};

// One turn of the loop; false once the host ended it (nothing is stepped then).
bool loop_turn(Director& director, LoopHost& host);

}  // namespace eng::platform
