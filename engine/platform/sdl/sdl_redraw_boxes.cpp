// The boxes a frame redraws: grown, merged where they overlap, and joined
// when there are more than a frame redraws.
#include <algorithm>

#include "engine/platform/sdl/sdl_renderer.h"

namespace eng::platform {

void SdlRenderer::PixelBox::add(const PixelBox& o) {
    if (o.empty()) return;
    if (empty()) {
        *this = o;
        return;
    }
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
}

// Overlapping boxes become one (a pixel is then redrawn once). A box that
// grew is compared again with those after it; a pass that joined any is
// followed by another, so no two boxes left meet.
void SdlRenderer::merge(std::vector<PixelBox>& boxes) {
    // A moved piece's box comes beside the one it left, which it mostly
    // overlaps: those first, in one pass, halve what the full passes compare.
    size_t out = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (out > 0 && boxes[out - 1].meets(boxes[i])) boxes[out - 1].add(boxes[i]);
        else boxes[out++] = boxes[i];
    boxes.resize(out);
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size();)
                if (boxes[i].meets(boxes[j])) {
                    boxes[i].add(boxes[j]);
                    boxes[j] = boxes.back();
                    boxes.pop_back();
                    merged = true;
                    j = i + 1;
                } else {
                    ++j;
                }
    }
}

// Boxes that meet none of the others joined, two at a time, the pair whose
// box grows least first, until at most `most` are left. Each box keeps the
// partner it grows least with, so a join looks again only at the boxes
// whose partner changed.
void SdlRenderer::join_boxes(std::vector<PixelBox>& boxes, size_t most) {
    const size_t n = boxes.size();
    if (n <= most) return;
    auto area_of = [](const PixelBox& d) { return double(d.x1 - d.x0) * double(d.y1 - d.y0); };
    auto growth = [&](size_t a, size_t b) {
        PixelBox u = boxes[a];
        u.add(boxes[b]);
        return area_of(u) - area_of(boxes[a]) - area_of(boxes[b]);
    };
    join_alive_.assign(n, 1);
    join_cost_.assign(n, -1);
    join_with_.assign(n, 0);
    auto offer = [&](size_t a, size_t b, double g) {
        if (join_cost_[a] < 0 || g < join_cost_[a]) join_cost_[a] = g, join_with_[a] = b;
    };
    auto refresh = [&](size_t a) {
        join_cost_[a] = -1;
        for (size_t b = 0; b < n; ++b)
            if (b != a && join_alive_[b]) offer(a, b, growth(a, b));
    };
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            const double g = growth(a, b);
            offer(a, b, g);
            offer(b, a, g);
        }
    size_t left = n;
    while (left > most) {
        size_t a = n;
        for (size_t k = 0; k < n; ++k)
            if (join_alive_[k] && (a == n || join_cost_[k] < join_cost_[a])) a = k;
        boxes[a].add(boxes[join_with_[a]]);
        join_alive_[join_with_[a]] = 0;
        --left;
        // Only the grown box can meet another now: those it meets join it.
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t k = 0; k < n; ++k)
                if (k != a && join_alive_[k] && boxes[a].meets(boxes[k])) {
                    boxes[a].add(boxes[k]);
                    join_alive_[k] = 0;
                    --left;
                    grew = true;
                }
        }
        refresh(a);
        for (size_t k = 0; k < n; ++k) {
            if (k == a || !join_alive_[k]) continue;
            if (join_with_[k] == a || !join_alive_[join_with_[k]]) refresh(k);
            else offer(k, a, growth(k, a));
        }
    }
    size_t out = 0;
    for (size_t k = 0; k < n; ++k)
        if (join_alive_[k]) boxes[out++] = boxes[k];
    boxes.resize(out);
}

}  // namespace eng::platform
