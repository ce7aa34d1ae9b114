#pragma once
// A small scene showing the engine's parts (sprites and their actions, tint and
// blending, particles, a render texture punched through by touches), shown by --demo.
// Its pictures are drawn in code, so it needs no asset files.
#include <memory>
#include <string>
#include <utility>

#include "engine/core/app.h"
#include "engine/core/scene.h"

namespace eng::platform {

std::unique_ptr<Scene> make_demo_scene();

class DemoApp : public Application {
public:
    // `title` names its view.
    explicit DemoApp(std::string title) : title_(std::move(title)) {}
    bool did_finish_launching() override;
    void did_enter_background() override;
    void will_enter_foreground() override;

private:
    std::string title_;
};

}  // namespace eng::platform
