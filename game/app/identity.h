#pragma once
// The game as the engine's runner names it: the binary, its window, its saved
// progress's folder, its version and its --help text.
#include "engine/platform/run/app_identity.h"

namespace selkora {

const eng::platform::AppIdentity& identity();

}  // namespace selkora
