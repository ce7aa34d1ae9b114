#pragma once
// Small value types shared by the whole engine. Points use the game's
// convention: origin at the bottom left, y growing upwards.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng {

constexpr double kPi = 3.14159265358979323846;
inline float radians(float deg) { return deg * float(kPi) / 180.0f; }

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    bool operator==(Vec2 o) const { return x == o.x && y == o.y; }
    bool operator!=(Vec2 o) const { return !(*this == o); }
};

struct Size {
    float w = 0, h = 0;
    Size() = default;
    Size(float w_, float h_) : w(w_), h(h_) {}
    bool operator==(Size o) const { return w == o.w && h == o.h; }
};

// Axis-aligned rectangle; edges count as inside for both tests.
struct Rect {
    Vec2 origin;
    Size size;
    Rect() = default;
    Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    float min_x() const { return origin.x; }
    float min_y() const { return origin.y; }
    float max_x() const { return origin.x + size.w; }
    float max_y() const { return origin.y + size.h; }
    bool contains(Vec2 p) const {
        return p.x >= min_x() && p.x <= max_x() && p.y >= min_y() && p.y <= max_y();
    }
    bool intersects(const Rect& o) const {
        return !(max_x() < o.min_x() || o.max_x() < min_x() || max_y() < o.min_y() ||
                 o.max_y() < min_y());
    }
};

struct Color3 {
    uint8_t r = 255, g = 255, b = 255;
    bool operator==(Color3 o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Color4 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Blend factors by their GL enum values, as particle files and the game name them.
namespace gl {
constexpr int ZERO = 0;
constexpr int ONE = 1;
constexpr int SRC_COLOR = 0x0300;
constexpr int ONE_MINUS_SRC_COLOR = 0x0301;
constexpr int SRC_ALPHA = 0x0302;
constexpr int ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr int DST_ALPHA = 0x0304;
constexpr int ONE_MINUS_DST_ALPHA = 0x0305;
constexpr int DST_COLOR = 0x0306;
constexpr int ONE_MINUS_DST_COLOR = 0x0307;
}  // namespace gl

struct BlendFunc {
    int src = gl::ONE;
    int dst = gl::ONE_MINUS_SRC_ALPHA;  // textures are drawn premultiplied by default
    bool operator==(BlendFunc o) const { return src == o.src && dst == o.dst; }
    static BlendFunc alpha_premultiplied() { return {gl::ONE, gl::ONE_MINUS_SRC_ALPHA}; }
    static BlendFunc alpha_straight() { return {gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA}; }
    static BlendFunc additive() { return {gl::SRC_ALPHA, gl::ONE}; }
    static BlendFunc erase() { return {gl::ZERO, gl::ZERO}; }
    static BlendFunc copy() { return {gl::ONE, gl::ZERO}; }
};

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // (*this) after (o): first o, then this.
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Affine inverse() const {
        float det = a * d - b * c;
        if (det == 0) return {0, 0, 0, 0, 0, 0};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
};

inline Rect bounding_rect(const Affine& t, const Rect& r) {
    Vec2 p[4] = {t.apply({r.min_x(), r.min_y()}), t.apply({r.max_x(), r.min_y()}),
                 t.apply({r.min_x(), r.max_y()}), t.apply({r.max_x(), r.max_y()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace eng
