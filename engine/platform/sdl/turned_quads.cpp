// Particles' sampler: which pixels of each row a turned quad covers, worked
// out once a row in floats, then handed to the widest pixel loop the CPU runs.
#include <algorithm>
#include <cmath>

#include "engine/platform/sdl/pixel_blend.h"
#include "engine/platform/sdl/turned_quads.h"

namespace eng::platform {
namespace quads {

void rows_plain(const Quad& q, const Row* rows, int n) {
    const uint32_t ta = (q.tint >> 24) + 1, tr = ((q.tint >> 16) & 255) + 1, tg = ((q.tint >> 8) & 255) + 1,
                   tb = (q.tint & 255) + 1;
    const bool white = (q.tint & 0x00ffffffu) == 0x00ffffffu;
    for (const Row* r = rows; r < rows + n; ++r) {
        auto* d = reinterpret_cast<uint32_t*>(q.dst + size_t(r->y) * q.dst_pitch);
        int32_t uf = r->u, vf = r->v;
        for (int x = r->x0; x < r->x1; ++x, uf += q.du, vf += q.dv) {
            const int tx = std::clamp(uf >> 16, 0, q.tw - 1), ty = std::clamp(vf >> 16, 0, q.th - 1);
            const uint32_t texel = *reinterpret_cast<const uint32_t*>(q.tex + size_t(ty) * q.tex_pitch + size_t(tx) * 4);
            const uint32_t a = ((texel >> 24) * ta) >> 8;
            if (a == 0) continue;
            uint32_t src = texel;
            if (!white)
                src = ((((texel >> 16) & 255) * tr) >> 8) << 16 | ((((texel >> 8) & 255) * tg) >> 8) << 8 |
                      (((texel & 255) * tb) >> 8);
            if (q.add) {
                uint32_t out = d[x] & 0xff000000u;
                for (int sh = 0; sh < 24; sh += 8) {
                    const uint32_t c = (((src >> sh) & 255) * a) / 255 + ((d[x] >> sh) & 255);
                    out |= std::min<uint32_t>(c, 255) << sh;
                }
                d[x] = out;
            } else if (a == 255) {
                d[x] = src | 0xff000000u;
            } else {
                // blend_argb_pixel, two channels a multiply: no lane carries into the next.
                const uint32_t s1 = src | 0xff000000u, dp = d[x], na = 255 - a;
                const uint32_t rb = (((s1 & 0xff00ffu) * a) >> 8 & 0xff00ffu) + (((dp & 0xff00ffu) * na) >> 8 & 0xff00ffu);
                const uint32_t ag = ((((s1 >> 8) & 0xff00ffu) * a) >> 8 & 0xff00ffu) +
                                    ((((dp >> 8) & 0xff00ffu) * na) >> 8 & 0xff00ffu);
                d[x] = rb | ag << 8;
            }
        }
    }
}

int spans_plain(const Spans& sp, int y0, int y1, Row* out) {
    // Inside when both s and t, at the pixel's centre, lie in [0, 1).
    auto inside = [](float s, float t) { return s >= 0 && s < 1 && t >= 0 && t < 1; };
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        const float py = float(y) + 0.5f - sp.y0;
        const float s0 = sp.sdx * sp.px0 + sp.sdy * py, t0 = sp.tdx * sp.px0 + sp.tdy * py;  // at the box's first pixel
        // The span where both lie inside, from the lines s = 0, 1 and t = 0, 1,
        // then trimmed pixel by pixel so that it agrees with `inside` exactly.
        float lo = 0, hi = float(sp.xe_box - sp.xs_box);
        for (const Spans::Bound& b : sp.bounds) {
            if (!b.steps) {
                const float v = b.b * py;
                if (v < 0 || v >= 1) hi = lo;
                continue;
            }
            const float base = b.k * py - sp.px0;
            lo = std::max(lo, base + b.lo), hi = std::min(hi, base + b.hi);
        }
        if (!(hi > lo)) continue;
        // lo and hi carry a pixel of slack already: the first and last pixels
        // looked at lie outside, unless the box's edge comes first.
        int xs = sp.xs_box + std::max(0, int(lo)), xe = std::min(sp.xe_box, sp.xs_box + int(hi));
        auto st = [&](int x, float& s, float& t) {
            s = s0 + sp.sdx * float(x - sp.xs_box);
            t = t0 + sp.tdx * float(x - sp.xs_box);
        };
        float s, t;
        for (; xs < xe; ++xs) {
            st(xs, s, t);
            if (inside(s, t)) break;
        }
        for (; xe > xs; --xe) {
            float s1, t1;
            st(xe - 1, s1, t1);
            if (inside(s1, t1)) break;
        }
        if (xs >= xe) continue;
        // Texel coordinates in 16.16 fixed point, stepped along the row.
        Row& r = out[n];
        r.u = int32_t((sp.u0 + s * sp.us + t * sp.ut) * 65536.0f), r.v = int32_t((sp.v0 + s * sp.vs + t * sp.vt) * 65536.0f);
        if (xs < sp.clip_x0) {
            r.u += sp.du * (sp.clip_x0 - xs);
            r.v += sp.dv * (sp.clip_x0 - xs);
            xs = sp.clip_x0;
        }
        xe = std::min(xe, sp.clip_x1);
        if (xs >= xe) continue;
        r.y = y, r.x0 = xs, r.x1 = xe;
        ++n;
    }
    return n;
}

}  // namespace quads

namespace {

QuadLoop g_loop = QuadLoop::best;

// The loop for this quad: the one asked for, else the widest that runs.
void (*rows_loop(const quads::Quad& q))(const quads::Quad&, const quads::Row*, int) {
    if (q.add || g_loop == QuadLoop::plain || !q.small()) return quads::rows_plain;
    if (g_loop == QuadLoop::sse2) return quads::rows_sse2;
    static const bool avx2 = quads::avx2_runs();
    if (avx2) return quads::rows_avx2;
    return quads::sse2_runs() ? quads::rows_sse2 : quads::rows_plain;
}

}  // namespace

bool quads::blend_wide() {
    static const bool avx2 = quads::avx2_runs();
    return avx2 && (g_loop == QuadLoop::best || g_loop == QuadLoop::avx2);
}

bool quad_loop_available(QuadLoop loop) {
    switch (loop) {
    case QuadLoop::avx2: return quads::avx2_runs();
    case QuadLoop::sse2: return quads::sse2_runs();
    default: return true;
    }
}

QuadLoop use_quad_loop(QuadLoop loop) {
    std::swap(loop, g_loop);
    return loop;
}

void draw_turned_quad(const TurnedQuad& q, const uint32_t* tex, int tex_pitch, int tw, int th, uint32_t* dst,
                      int dst_pitch, int clip_x0, int clip_y0, int clip_x1, int clip_y1) {
    if (tw <= 0 || th <= 0) return;
    const float e1x = q.x[1] - q.x[0], e1y = q.y[1] - q.y[0], e2x = q.x[2] - q.x[0], e2y = q.y[2] - q.y[0];
    const float det = e1x * e2y - e1y * e2x;
    if (!(std::fabs(det) > 1e-6f)) return;  // no area (or not a number)
    quads::Spans sp;
    sp.sdx = e2y / det, sp.sdy = -e2x / det, sp.tdx = -e1y / det, sp.tdy = e1x / det;
    float x0 = q.x[0], x1 = x0, y0 = q.y[0], y1 = y0;
    for (float cx : {q.x[1], q.x[2], q.x[1] + e2x}) x0 = std::min(x0, cx), x1 = std::max(x1, cx);
    for (float cy : {q.y[1], q.y[2], q.y[1] + e2y}) y0 = std::min(y0, cy), y1 = std::max(y1, cy);
    // Rows and spans are worked out from the quad alone, then cut to the clip.
    if (!(std::fabs(x0) < 1e6f && std::fabs(x1) < 1e6f && std::fabs(y0) < 1e6f && std::fabs(y1) < 1e6f)) return;
    // floor and ceil of numbers this size without a call into the maths library.
    auto floor_int = [](float v) { const int i = int(v); return float(i) > v ? i - 1 : i; };
    auto ceil_int = [](float v) { const int i = int(v); return float(i) < v ? i + 1 : i; };
    const int ys = std::max(clip_y0, floor_int(y0)), ye = std::min(clip_y1, ceil_int(y1) + 1);
    sp.xs_box = floor_int(x0), sp.xe_box = ceil_int(x1) + 1;
    if (ys >= ye || std::max(sp.xs_box, clip_x0) >= std::min(sp.xe_box, clip_x1)) return;
    sp.px0 = float(sp.xs_box) + 0.5f - q.x[0], sp.y0 = q.y[0];
    auto bound = [](float a, float b) {
        quads::Spans::Bound r{std::fabs(a) > 1e-9f, 0, 0, 0, b};
        if (!r.steps) return r;
        r.k = -b / a;
        if (a > 0) r.lo = -1, r.hi = 1 / a + 1;
        else r.lo = 1 / a - 1, r.hi = 1;
        return r;
    };
    sp.bounds[0] = bound(sp.sdx, sp.sdy), sp.bounds[1] = bound(sp.tdx, sp.tdy);
    sp.us = (q.u[1] - q.u[0]) * tw, sp.ut = (q.u[2] - q.u[0]) * tw, sp.u0 = q.u[0] * tw;
    sp.vs = (q.v[1] - q.v[0]) * th, sp.vt = (q.v[2] - q.v[0]) * th, sp.v0 = q.v[0] * th;
    sp.du = int32_t((sp.sdx * sp.us + sp.tdx * sp.ut) * 65536.0f);
    sp.dv = int32_t((sp.sdx * sp.vs + sp.tdx * sp.vt) * 65536.0f);
    sp.clip_x0 = clip_x0, sp.clip_x1 = clip_x1;
    const quads::Quad quad{reinterpret_cast<const uint8_t*>(tex), size_t(tex_pitch), tw, th, sp.du, sp.dv, q.tint,
                           q.add, reinterpret_cast<uint8_t*>(dst), size_t(dst_pitch)};
    const auto loop = rows_loop(quad);
    const auto spans = loop == quads::rows_avx2 ? quads::spans_avx2 : quads::spans_plain;
    // Rows go to the loop in batches, so that it sets up its constants once a quad.
    quads::Row rows[64];
    for (int y = ys; y < ye; y += 64)
        if (const int n = spans(sp, y, std::min(ye, y + 64), rows)) loop(quad, rows, n);
}

}  // namespace eng::platform
