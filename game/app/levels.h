#pragma once
// The level table's rows (game/shell/levels.h says what a row holds).
#include <vector>

#include "game/shell/levels.h"

namespace selkora {

const std::vector<LevelEntry>& level_table();

}  // namespace selkora
