#include "game/app/identity.h"

namespace selkora {

const eng::platform::AppIdentity& identity() {
    static const eng::platform::AppIdentity id = [] {
        eng::platform::AppIdentity i;
        i.name = "selkora";
        i.title = "Selkora";
        // Where every family's progress already is: never renamed.
        i.data_org = "Selkora";
        i.data_app = "selkora";
        i.store_format = "selkora-store";
        i.version = SELKORA_VERSION;
        // docs/usage.md's usage block, copied in when the build is configured (game/CMakeLists.txt).
        i.usage =
#include "selkora_usage.inc"
            ;
        return i;
    }();
    return id;
}

}  // namespace selkora
