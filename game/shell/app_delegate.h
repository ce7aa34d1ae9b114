#pragma once
// The application object: start-up, saved progress, background and foreground.
#include "engine/core/app.h"

namespace selkora {

class AppDelegate : public eng::Application {
public:
    void init_context_attrs(eng::ContextAttrs& attrs) override;
    std::vector<std::string> first_picture_groups() const override;
    bool did_finish_launching() override;
    void did_enter_background() override;
    void will_enter_foreground() override;
};

}  // namespace selkora
