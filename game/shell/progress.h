#pragma once
// Saved progress: the one rule by which a finished level moves it on.
#include <string>
#include <vector>

namespace selkora {

// The saved keys that never move back across copies of the game, compared in
// this order: a start over's count first, then the progress pair.
const std::vector<std::string>& forward_keys();

// Applied by the completion callback of level n: saves (n, n + 1) when n is
// the level to play next, logs the level's own message otherwise, and opens
// the level select either way.
void level_complete(int n);

// A new player's progress: the first-run values saved again, the share
// forgotten, the globals loaded from the store as at start. The corner's
// settings stay: they are the grown-up's, not the player's.
void start_over();

// The message logged when level n is finished out of order.
const char* replay_message(int n);

}  // namespace selkora
