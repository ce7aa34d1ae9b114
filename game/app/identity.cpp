#include "game/app/identity.h"

namespace selkora {

const eng::platform::AppIdentity& identity() {
    static const eng::platform::AppIdentity id{
        "selkora",
        "Selkora",
        // Where every family's progress already is: never renamed.
        "Selkora", "selkora",
        "selkora-store",
        SELKORA_VERSION,
        // docs/usage.md's usage block, copied in at build time (game/CMakeLists.txt).
#include "selkora_usage.inc"
    };
    return id;
}

}  // namespace selkora
