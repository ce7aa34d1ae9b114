#pragma once
// Runs the game: makes the director with its services from the options, opens
// the window (or the headless surface) when the game asks for its view, and
// drives the frames: against real time in a window, as fast as possible from a
// replay script when headless.
#include "engine/core/app.h"
#include "engine/platform/run/app_identity.h"
#include "engine/platform/run/options.h"

namespace eng::platform {

// The exit status of the program. With opt.demo the engine's demo scene runs
// in place of `app`. `id` names the program in its messages, its saved store
// and its view.
int run(Application& app, const AppIdentity& id, const Options& opt);

}  // namespace eng::platform
