#include "game/shell/app_delegate.h"

#include <algorithm>
#include <string>

#include "engine/core/director.h"
#include "engine/core/log.h"
#include "game/shell/globals.h"
#include "game/shell/levels.h"
#include "game/shell/navigation.h"
#include "game/shell/progress.h"
#include "game/shell/settings.h"

namespace selkora {

void AppDelegate::init_context_attrs(eng::ContextAttrs& attrs) {
    attrs = eng::ContextAttrs{8, 8, 8, 8, 24, 8};
    eng::Director::get().set_context_attrs(attrs);
}

// The main menu's own pictures and its buttons.
std::vector<std::string> AppDelegate::first_picture_groups() const { return {"menus", "ui"}; }

bool AppDelegate::did_finish_launching() {
    eng::Director& director = eng::Director::get();
    // Around the portrait picture, a wide window or page shows the app's own
    // pink (the web page's theme colour), not black bars.
    director.set_letterbox_color({0xFF, 0xE3, 0xEA, 255});
    if (!director.view()) director.create_view("My Game");

    eng::Store& store = director.store();
    // Another window or tab of the game may save further progress while this
    // one waits: progress never goes back, and the globals follow each merge.
    // A grown-up's start over counts first, so a fresh start is not undone by
    // a copy that still holds the old progress.
    store.keep_furthest(forward_keys());
    store.set_on_merge([] {
        eng::Store& s = eng::Director::get().store();
        Level = s.get_int("Get_Level");
        Current_Level_Int = s.get_int("Get_Current_Level");
    });
    if (!store.get_bool("isRunMoreThanOnce")) {
        store.set_bool("isRunMoreThanOnce", true);
        store.set_int("Get_Level", Default_Level);
        store.set_int("Get_Current_Level", Current_Level);
        store.flush();
    }
    Level = store.get_int("Get_Level");
    eng::log("Get_Level============================================%d", Level);
    Current_Level_Int = store.get_int("Get_Current_Level");
    eng::log("Current_Level_Int========================================%d", Current_Level_Int);
    store.flush();
    load_settings();

    // What a screen can open next starts decoding as the screen appears, so
    // the tap or timer that opens it does not wait for its pictures.
    director.set_on_scene_entered([](const std::string& scene) {
        eng::TextureCache& pictures = eng::Director::get().textures();
        // A level's own group and the pictures it shows from other levels'.
        auto prefetch_level = [&](const LevelEntry* l) {
            if (!l) return;
            pictures.prefetch_group(l->group);
            for (const std::string& name : l->borrowed) pictures.prefetch(name);
        };
        // First the buttons, badges and sparkles that screens share: small,
        // and shown the moment a screen opens (a level's first particles),
        // they must not queue behind another screen's big pictures.
        pictures.prefetch_group("ui");
        pictures.prefetch_group("particles");
        const LevelEntry* playing = level_of_scene(scene);
        if (scene == "Level_screen") {
            prefetch_level(level(Current_Level_Int));
        } else {
            if (playing && scene == playing->scene) {
                prefetch_level(playing);  // its own pictures are asked for already: adds the borrowed ones
                for (const std::string& group : playing->opens) pictures.prefetch_group(group);
            }
            pictures.prefetch_group("menus");  // every level ends in the level select
        }
        // The level the level select offers after this one, last: a child may
        // tap it the moment the select appears, and a slow tablet takes longer
        // to decode a level than that.
        if (playing) prefetch_level(level(std::max(playing->number + 1, Current_Level_Int)));
        // From the main menu too: the level select slides in with the level
        // it offers a tap away, sooner than the workers decode a level.
        if (scene == "HelloWorld") prefetch_level(level(Current_Level_Int));
    });
    director.set_stats_overlay(false);
    director.set_frame_interval(1.0 / 60);
    open_main_menu();
    return true;
}

void AppDelegate::did_enter_background() {
    eng::Director& director = eng::Director::get();
    director.stop_animation();
    director.audio().pause_music();
}

void AppDelegate::will_enter_foreground() {
    eng::Director& director = eng::Director::get();
    director.start_animation();
    // Muted games resume too: their music volume is 0.
    director.audio().resume_music();
}

}  // namespace selkora
