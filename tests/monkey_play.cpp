#include "monkey_play.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "engine/platform/run/replay.h"
#include "game/dressup/Phase_6.h"
#include "game/levels/Phase_4.h"
#include "game/levels/care_level.h"
#include "game/menus/HelloWorld.h"
#include "game/menus/Level_screen.h"
#include "game/popups/scan_popup.h"
#include "game/shell/app_delegate.h"
#include "game/shell/bridge.h"
#include "game/shell/globals.h"
#include "game/shell/levels.h"
#include "harness.h"

namespace test {
namespace {

using eng::platform::ReplayCommand;
using eng::TouchPhase;

constexpr int kSecondFinger = 7;
constexpr int kRestingFinger = 8;
constexpr int kFirstExtraFinger = 10;  // up to five more on a pressed button

// The line of the last "# Level" comment: where the replay's last level begins.
int last_level_line(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int n = 0, found = 0;
    while (std::getline(in, line)) {
        ++n;
        if (line.rfind("# Level", 0) == 0) found = n;
    }
    return found;
}

class Monkey {
public:
    Monkey(int level, uint32_t seed) : level_(level), seed_(seed), rng_(seed) {}

    MonkeyRun play(const eng::platform::Replay& script, int segment_line) {
        selkora::reset_globals();
        auto host = std::make_unique<selkora::RecordingHost>();
        host_ = host.get();
        selkora::set_host(std::move(host));
        // Half the seeds keep a hand on the screen the whole level long; the
        // others put it down for each drag only.
        rest_all_level_ = chance(1, 2);
        h_.director().textures().set_root(SELKORA_ASSET_DIR);
        app_.did_finish_launching();
        h_.director().apply_pending();

        const auto& cmds = script.commands;
        bool counted_start = false;
        for (size_t i = 0; i < cmds.size() && run_.ok; ++i) {
            const ReplayCommand& c = cmds[i];
            line_ = c.line;
            const bool in_segment = c.line > segment_line;
            if (in_segment && !counted_start) {
                counted_start = true;
                in_segment_ = true;
                start_level_ = store_int("Get_Level");
                start_current_ = store_int("Get_Current_Level");
            }
            switch (c.kind) {
            case ReplayCommand::Kind::Frames:
                for (long f = 0; f < c.frames && run_.ok; ++f) {
                    frame();
                    // Now and then during a wait, with nothing held: a gesture of its own.
                    if (in_segment && !held_ && c.frames > 10 && chance(1, 90)) free_gesture();
                }
                break;
            case ReplayCommand::Kind::Touch:
                touch(c.phase, c.id, c.at);
                if (c.phase == TouchPhase::Began) {
                    held_ = true;
                    drag_start_ = i;
                    down_screen_ = screen();
                    down_at_ = c.at;
                    pressed_ = in_segment ? button_at(c.at) : nullptr;
                    if (in_segment) with_the_down(c.at);
                } else if (c.phase == TouchPhase::Moved) {
                    // The other hand is never quite still.
                    if (in_segment && chance(1, 2)) rest_wiggle();
                } else {
                    held_ = false;
                    last_up_ = c.at;
                    just_up_ = true;
                    lift_extras();
                    if (!rest_all_level_) rest_up();
                    if (c.phase == TouchPhase::Cancelled) pressed_ = nullptr;
                }
                break;
            case ReplayCommand::Kind::Background:
                background();
                break;
            case ReplayCommand::Kind::Foreground:
                foreground();
                break;
            case ReplayCommand::Kind::Screenshot:
                break;
            }
            if (!in_segment || c.kind != ReplayCommand::Kind::Frames || !run_.ok) continue;
            // Right after a frame of the replay: maybe a gesture.
            if (held_) {
                // The child starts the cancelled drag again: back to its down (the loop adds one).
                if (held_gesture()) i = drag_start_ - 1;
            } else if (just_up_) {
                just_up_ = false;
                if (pressed_) {
                    slow_double_tap();
                } else {
                    after_up_gesture();
                }
            }
        }
        if (run_.ok) check_end();
        selkora::set_host(nullptr);
        return run_;
    }

private:
    bool chance(int k, int of) { return std::uniform_int_distribution<int>(1, of)(rng_) <= k; }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    int store_int(const char* key) { return h_.director().store().get_int(key); }

    eng::Node* screen() {
        eng::Scene* s = h_.scene();
        return s && !s->children().empty() ? s->children().front().get() : nullptr;
    }

    void fail(const std::string& what) {
        if (!run_.ok) return;
        run_.ok = false;
        run_.failure = "level " + std::to_string(level_) + " seed " + std::to_string(seed_) + " line " +
                       std::to_string(line_) + ": " + what;
    }

    void frame() {
        h_.frames(1);
        ++run_.frames;
        watch_step();
        watch_host();
        if (in_segment_ && rest_all_level_) keep_resting();
    }
    void frames(int n) {
        for (int k = 0; k < n; ++k) frame();
    }

    void touch(TouchPhase phase, int id, eng::Vec2 at) {
        h_.director().queue_touch(phase, id, at);
        ++run_.events;
    }

    void background() {
        app_.did_enter_background();
        ++run_.events;
    }
    void foreground() {
        app_.will_enter_foreground();
        ++run_.events;
    }

    // Tool_step may drop to 0 while a step's effect runs, never to an earlier step.
    void watch_step() {
        auto* care = dynamic_cast<selkora::CareLevel*>(screen());
        if (care != watched_) {
            watched_ = care;
            highest_ = 0;
        }
        if (!care || care->Tool_step == 0) return;
        if (care->Tool_step < highest_)
            fail("Tool_step went back from " + std::to_string(highest_) + " to " + std::to_string(care->Tool_step));
        highest_ = std::max(highest_, care->Tool_step);
    }

    // Screens where a child's stray touches are played, and the controls that a
    // stray touch must not press (they leave the level on purpose).
    bool playful(eng::Node* s) const {
        return dynamic_cast<selkora::CareLevel*>(s) || dynamic_cast<Phase_6*>(s) ||
               dynamic_cast<selkora::Scan_popup*>(s);
    }
    bool on_control(eng::Vec2 p) {
        eng::Node* s = screen();
        std::vector<const eng::Node*> controls;
        if (auto* c = dynamic_cast<selkora::CareLevel*>(s)) controls = {c->controls.home, c->controls.level};
        if (auto* d = dynamic_cast<Phase_6*>(s)) controls = {d->controls.home, d->controls.level};
        if (auto* p2 = dynamic_cast<selkora::Scan_popup*>(s)) controls = {p2->Back_button};
        eng::Touch t;
        t.location = p;
        for (const eng::Node* n : controls)
            if (selkora::hit(n, t)) return true;
        return false;
    }

    eng::Vec2 empty_spot() {
        eng::Size v = h_.director().visible_size();
        for (int tries = 0; tries < 20; ++tries) {
            eng::Vec2 p{float(pick(0, int(v.w) - 1)), float(pick(0, int(v.h) - 1))};
            if (!on_control(p)) return p;
        }
        return {v.w / 2, v.h / 2};
    }

    void tap_at(eng::Vec2 p, int id = 0) {
        touch(TouchPhase::Began, id, p);
        frame();
        touch(TouchPhase::Ended, id, p);
        frame();
    }

    void wiggle_at(eng::Vec2 p) {
        touch(TouchPhase::Began, 0, p);
        frame();
        for (int k = 0; k < pick(2, 6); ++k) {
            touch(TouchPhase::Moved, 0, {p.x + float(pick(-4, 4)), p.y + float(pick(-4, 4))});
            frame();
        }
        touch(TouchPhase::Ended, 0, p);
        frame();
    }

    void trip_to_background() {
        background();
        frames(pick(1, 30));
        foreground();
        frame();
    }

    // After a replay's finger lifts: a double tap on the same spot a few frames
    // later (wherever it is, a popup's back button too), or a wiggle there.
    void after_up_gesture() {
        if (!playful(screen()) && !dynamic_cast<selkora::CareLevel*>(down_screen_)) return;
        const int r = pick(1, 20);
        if (r <= 2) {
            ++run_.gestures;
            frames(pick(0, 3));
            tap_at(last_up_);
        } else if (r <= 4 && playful(screen()) && !on_control(last_up_)) {
            ++run_.gestures;
            wiggle_at(last_up_);
        }
    }

    // With nothing held: a tap on an empty spot, the background and back, or
    // the child comes back to the spot last touched and wiggles there.
    void free_gesture() {
        if (!playful(screen())) return;
        ++run_.gestures;
        const int r = pick(1, 4);
        if (r == 1) {
            tap_at(empty_spot());
        } else if (r == 2 || on_control(last_up_)) {
            trip_to_background();
        } else {
            wiggle_at(last_up_);
        }
    }

    // While the replay's finger is down: the touch is cancelled (on its own or
    // by a trip to the background) and the child starts that drag again, or a
    // second finger taps elsewhere. True when the replay goes back to the down.
    bool held_gesture() {
        eng::Node* s = screen();
        if (s != down_screen_ || !playful(s) || on_control(down_at_)) return false;
        const int r = pick(1, 60);
        if (r <= 2 && retried_.insert(drag_start_).second) {
            ++run_.gestures;
            touch(TouchPhase::Cancelled, 0, down_at_);
            frame();
            if (r == 2) trip_to_background();
            held_ = false;
            return true;
        }
        if (r == 3) {
            ++run_.gestures;
            tap_at(empty_spot(), kSecondFinger);
        }
        return false;
    }
    // Each press asks the host at most once: no frame asks twice.
    void watch_host() {
        const size_t now = host_->calls.size();
        if (now > host_calls_ + 1)
            fail(std::to_string(now - host_calls_) + " host requests in one frame, the last " + host_->calls.back());
        host_calls_ = now;
    }

    // The buttons of the running screen; `leaving`: those that change the screen.
    std::vector<const eng::Node*> buttons(bool leaving) {
        eng::Node* s = screen();
        std::vector<const eng::Node*> b;
        if (auto* c = dynamic_cast<selkora::CareLevel*>(s)) {
            b = {c->controls.home, c->controls.level};
            if (!leaving) b.push_back(c->controls.sound);
        }
        if (auto* d = dynamic_cast<Phase_6*>(s)) {
            b = {d->controls.home, d->controls.level};
            if (!leaving)
                b.insert(b.end(), {d->controls.sound, d->Next_btn, d->Background_btn, d->Mom_dress_btn,
                                   d->Mom_hair_btn, d->Baby_dress_btn, d->Baby_toy_btn});
        }
        if (auto* p = dynamic_cast<selkora::Scan_popup*>(s)) b = {p->Back_button};
        if (auto* ls = dynamic_cast<Level_screen*>(s))
            for (int n = 0; n < Level_screen::kLevels; ++n)
                if (n == 0 || ls->Badge[n]->opacity() == Level_screen::kOpen) b.push_back(ls->Badge[n]);
        if (auto* m = dynamic_cast<HelloWorld*>(s)) {
            b = {m->Play_button};
            if (!leaving) b.insert(b.end(), {m->Sound_button, m->More_button});
        }
        return b;
    }
    const eng::Node* button_at(eng::Vec2 p) {
        eng::Touch t;
        t.location = p;
        for (const eng::Node* n : buttons(false))
            if (selkora::hit(n, t)) return n;
        return nullptr;
    }
    bool leaves(const eng::Node* b) {
        auto l = buttons(true);
        return std::find(l.begin(), l.end(), b) != l.end();
    }

    // Where a hand may rest: off every tool and button (on level 4's tub).
    bool restful(eng::Node* s) const { return dynamic_cast<selkora::CareLevel*>(s) || dynamic_cast<Phase_6*>(s); }
    eng::Vec2 rest_spot(eng::Node* s) {
        auto* g = static_cast<selkora::GameLayer*>(s);
        const eng::Vec2 spot = dynamic_cast<Phase_4*>(s) ? eng::Vec2{600, 330}
                               : dynamic_cast<Phase_6*>(s) ? eng::Vec2{384, 420}
                                                            : eng::Vec2{630, 560};
        return g->dp(spot.x + float(pick(-20, 20)), spot.y + float(pick(-20, 20)));
    }
    void rest_down() {
        eng::Node* s = screen();
        if (resting_ || !restful(s)) return;
        rest_at_ = rest_spot(s);
        touch(TouchPhase::Began, kRestingFinger, rest_at_);
        resting_ = true;
        rest_screen_ = s;
    }
    void rest_up() {
        if (!resting_) return;
        touch(TouchPhase::Ended, kRestingFinger, rest_at_);
        resting_ = false;
    }
    void rest_wiggle() {
        if (resting_ && screen() == rest_screen_)
            touch(TouchPhase::Moved, kRestingFinger, rest_at_ + eng::Vec2{float(pick(-2, 2)), float(pick(-2, 2))});
    }
    // A hand that stays: put down again on each new level screen (the birth after level 3).
    void keep_resting() {
        eng::Node* s = screen();
        if (!restful(s) || (resting_ && s == rest_screen_)) return;
        rest_up();
        rest_down();
    }

    // With the replay's down: more fingers on the same button in the same
    // frame (a palm over the level select's badges), or the other hand for a drag.
    void with_the_down(eng::Vec2 at) {
        if (pressed_) {
            if (!chance(1, 3)) return;
            ++run_.gestures;
            const eng::Rect box = pressed_->bounding_box();
            auto badges = dynamic_cast<Level_screen*>(screen()) ? buttons(true) : std::vector<const eng::Node*>{};
            for (int k = 0, n = pick(1, 5); k < n; ++k) {
                eng::Vec2 p = at;
                if (!badges.empty() && chance(1, 2)) {
                    const eng::Rect b = badges[size_t(pick(0, int(badges.size()) - 1))]->bounding_box();
                    p = {b.origin.x + b.size.w / 2, b.origin.y + b.size.h / 2};
                } else {
                    p = {box.origin.x + box.size.w * float(pick(20, 80)) / 100,
                         box.origin.y + box.size.h * float(pick(20, 80)) / 100};
                }
                const int id = kFirstExtraFinger + k;
                touch(TouchPhase::Began, id, p);
                extras_.push_back({id, p});
            }
            return;
        }
        if (!rest_all_level_ && restful(screen())) {
            ++run_.gestures;
            rest_down();
        }
    }
    void lift_extras() {
        for (auto& [id, p] : extras_) touch(TouchPhase::Ended, id, p);
        extras_.clear();
    }

    // After a button's tap: a second one where the first was, 0.1 to 0.5 s
    // after it began (every screen-changing button, sometimes sooner; half
    // the other buttons).
    void slow_double_tap() {
        const bool leaving = leaves(pressed_);
        pressed_ = nullptr;
        if (!leaving && chance(1, 2)) return;
        ++run_.gestures;
        frames(pick(leaving ? 0 : 4, 28));
        tap_at(last_up_);
    }

    void check_end() {
        eng::Node* s = screen();
        const int got_level = store_int("Get_Level"), got_current = store_int("Get_Current_Level");
        if (level_ < selkora::kLevelCount) {  // the last, the dress-up, keeps progress
            if (start_level_ != level_ - 1) fail("the level began with Get_Level " + std::to_string(start_level_));
            if (got_level != level_ || got_current != level_ + 1)
                fail("progress ended at Get_Level " + std::to_string(got_level) + ", Get_Current_Level " +
                     std::to_string(got_current));
        } else {
            if (got_level != start_level_ || got_current != start_current_) fail("the dress-up changed progress");
            if (!h_.director().store().get_bool("Tweet")) fail("the share was not made");
            if (!dynamic_cast<Phase_6*>(s)) fail("the dress-up was left");
        }
    }

    int level_;
    uint32_t seed_;
    std::mt19937 rng_;
    Harness h_;
    selkora::AppDelegate app_;
    MonkeyRun run_;
    int line_ = 0;
    int start_level_ = -1, start_current_ = -1;
    bool held_ = false, just_up_ = false;
    size_t drag_start_ = 0;
    eng::Node* down_screen_ = nullptr;
    eng::Vec2 down_at_, last_up_;
    std::set<size_t> retried_;
    selkora::CareLevel* watched_ = nullptr;
    int highest_ = 0;
    selkora::RecordingHost* host_ = nullptr;
    size_t host_calls_ = 0;
    bool in_segment_ = false;
    const eng::Node* pressed_ = nullptr;  // the button the replay's finger came down on
    std::vector<std::pair<int, eng::Vec2>> extras_;
    bool rest_all_level_ = false, resting_ = false;
    eng::Node* rest_screen_ = nullptr;
    eng::Vec2 rest_at_;
};

}  // namespace

MonkeyRun monkey_play(const std::string& replay_file, int level, uint32_t seed) {
    MonkeyRun bad;
    std::ifstream f(replay_file, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    eng::platform::Replay script;
    std::string err;
    if (!f || !eng::platform::parse_replay(text.str(), script, err)) {
        bad.ok = false;
        bad.failure = replay_file + ": " + (err.empty() ? "cannot read" : err);
        return bad;
    }
    Monkey m(level, seed);
    return m.play(script, last_level_line(text.str()));
}

}  // namespace test
