#pragma once
// What the platform runner asks of the game, and the view it makes for it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

struct ContextAttrs {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

// The surface the game is shown on: a window, or an off-screen picture when headless.
class View {
public:
    explicit View(std::string name) : name_(std::move(name)) {}
    virtual ~View() = default;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

using ViewFactory = std::function<std::unique_ptr<View>(const std::string& name)>;

class Application {
public:
    virtual ~Application() = default;
    // Asked before any view exists.
    virtual void init_context_attrs(ContextAttrs&) {}
    // Asked before anything opens: the picture groups (trim.tsv) of the first
    // screen, decoded while the window and the audio device open.
    virtual std::vector<std::string> first_picture_groups() const { return {}; }
    virtual bool did_finish_launching() = 0;
    virtual void did_enter_background() = 0;
    virtual void will_enter_foreground() = 0;
};

}  // namespace eng
