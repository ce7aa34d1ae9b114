#pragma once
// Who the running program is. The game hands this to the options and the
// runner, so the engine names no game; every text here reaches a player, a
// log or a saved file, and is kept as it is once a game has shipped.
#include <string>

namespace eng::platform {

struct AppIdentity {
    // The binary's name: what its messages start with ("NAME: ..."), what
    // --version prints ("NAME VERSION"), the saved store's file ("NAME.store"
    // in the data folder), a recording's first line, and an installed
    // binary's asset folder (PREFIX/share/NAME/assets).
    std::string name;
    // The game's name for people: the title of a view the game did not name
    // itself, and with " demo" after it the demo's.
    std::string title;
    // Where progress is kept unless --data-dir says otherwise: SDL's folder
    // for this organisation and application (~/.local/share/ORG/APP).
    // Renaming either loses every family's saved progress.
    std::string data_org, data_app;
    // The first word of the saved store's file ("FORMAT 1"): a file that does
    // not start so is not this game's store.
    std::string store_format;
    std::string version;
    // What --help prints.
    std::string usage;
};

}  // namespace eng::platform
