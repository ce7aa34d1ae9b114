#include "engine/core/scene.h"

#include "engine/core/director.h"

namespace eng {

Scene::Scene() {
    if (Director::exists()) set_content_size(Director::get().visible_size());
}

Layer::Layer() {
    if (Director::exists()) set_content_size(Director::get().visible_size());
}

}  // namespace eng
