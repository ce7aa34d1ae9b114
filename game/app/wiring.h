#pragma once
// The game's composition root: the one place that knows every screen. It
// hands the shell the level table and what opening each screen does, so the
// layers below point down only: app -> menus, levels, popups, dressup ->
// shell -> engine. Call once at start, before the first screen opens.
namespace selkora {

void wire_screens();

}  // namespace selkora
