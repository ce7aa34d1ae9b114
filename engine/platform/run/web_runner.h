#pragma once
// The few things the game does differently in a web page, all in one place
// (web_runner.cpp, built only with emscripten):
//  - the browser calls the frame loop once per animation frame, so the runner
//    hands its loop over instead of looping itself;
//  - a hidden tab gets no animation frames, so page visibility is handled the
//    moment it changes: the game goes to the background at once;
//  - the saved store's folder is IndexedDB through emscripten's file system,
//    copied there after each flush (the page mounts and loads it before main).
#include <functional>

namespace eng {
class Director;
}

namespace eng::platform {

// `pass` runs one turn of the loop (false ends it); `pump_events` handles the
// events that arrived. Never returns.
[[noreturn]] void run_in_browser(Director& director, std::function<bool()> pass,
                                 std::function<void()> pump_events);

// Counts a drawn and presented frame for the page (Module.selkoraFramesDrawn),
// next to the stepped ones (Module.selkoraFrames): at most one is drawn per
// animation frame, however many are stepped.
void note_frame_drawn();

// Where the start-up went (ms since main's process began, as the desktop's
// log line): logged with the first frame's draw as "window: start-up: ...".
void note_start_times(double video, double launched);

// Called after each game frame stepped, so the page can tell the game's
// stepping from its drawing (Module.selkoraGameMs, see web_runner.cpp).
void note_frame_stepped();

// Makes the PNG decoder take the first screen's pictures the page's loading
// worker decoded (web_pictures.cpp), once the platform's own decoder is set;
// the rest it still decodes with that one.
void use_page_pictures();
// Lets go of the worker's pictures the game never asked for, and of those
// still to come (after the first frame).
void drop_page_pictures();

}  // namespace eng::platform
