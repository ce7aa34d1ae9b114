#include "engine/core/scene.h"

#include "engine/core/node_context.h"

namespace eng {

Scene::Scene() {
    if (const NodeContext* c = NodeContext::current()) set_content_size(c->visible);
}

Layer::Layer() {
    if (const NodeContext* c = NodeContext::current()) set_content_size(c->visible);
}

}  // namespace eng
