/*
 * Reads a particle effect from a property list, simulates it and draws it as textured quads.
 * ParticleSystem::create goes through the parsed-file cache to read_emitter, which checks each
 * value and unpacks an embedded picture; a failed load is logged and gives an empty system, not
 * null. The node's update callback then runs step, which ages and moves particles before adding
 * new ones, and draw sends the living ones to the renderer in one call. The picture may be left
 * pending at creation and completed by draw. Randomness comes from one seeded sequence, so the
 * order of draws in spawn is part of how an effect looks.
 */
#include "engine/core/particles.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/file_read.h"
#include "engine/core/log.h"
#include "engine/core/node_context.h"
#include "engine/core/plist.h"
#include "engine/core/png_size.h"
#include "engine/core/renderer.h"

namespace eng {
namespace {

// Not clamped: a t outside 0 to 1 runs past the ends.
float lerp(float a, float b, float t) { return a + (b - a) * t; }
// The comparison is written so that NaN comes out as 0.
float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

uint8_t to_byte(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return 255;
    // Adding a half rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(v * 255.0f + 0.5f);
}

// Six significant digits, so 1234567 reads 1.23457e+06; good enough for messages, the one use made
// of it.
std::string num_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// ------------------------------------------------------------ reading keys

class Keys {
public:
    // Both references are kept, so the dict and the error string must outlive this object.
    Keys(const plist::Value& dict, std::string& error) : dict_(dict), error_(error) {}

    // A missing key leaves `out` as it is; a present one must be a number in range.
    bool get(const char* key, float& out, double lo = -kMaxParticleNumber,
             double hi = kMaxParticleNumber) {
        // Starting from the present value means a missing key writes the same number back.
        double d = out;
        if (!get_double(key, d, lo, hi)) return false;
        out = float(d);
        return true;
    }
    // Some tools spell a key two ways.
    bool get(const char* key, const char* other, float& out) {
        // The first spelling wins if both are present; if neither is, the second lookup finds
        // nothing and the default stays.
        return dict_.find(key) ? get(key, out) : get(other, out);
    }
    bool get_double(const char* key, double& out, double lo, double hi) {
        const plist::Value* v = dict_.find(key);
        if (!v) return true;
        if (!v->is_number()) return fail(std::string(key) + " is not a number");
        if (v->real < lo || v->real > hi)
            return fail(std::string(key) + " is " + num_text(v->real) + ", outside " + num_text(lo) +
                        " to " + num_text(hi));
        out = v->real;
        return true;
    }
    // The prefix "startColor" reads "startColorRed" and so on. A bad channel stops the chain,
    // leaving the earlier ones already written.
    bool get_color(const std::string& prefix, EmitterConfig::RGBA& c) {
        return get((prefix + "Red").c_str(), c.r) && get((prefix + "Green").c_str(), c.g) &&
               get((prefix + "Blue").c_str(), c.b) && get((prefix + "Alpha").c_str(), c.a);
    }
    bool get_blend(const char* key, int& out) {
        double d = out;
        // The range check comes before the int conversion, which would be undefined for a number
        // too large for int.
        if (!get_double(key, d, 0, 0xffff)) return false;
        int e = int(d);
        // Comparing back to the double rejects fractions: 770.5 truncates to 770, which no longer
        // equals it.
        bool known = double(e) == d && (e == gl::ZERO || e == gl::ONE ||
                                        (e >= gl::SRC_COLOR && e <= gl::ONE_MINUS_DST_COLOR));
        if (!known) return fail(std::string(key) + " is " + num_text(d) + ", not a blend factor");
        out = e;
        return true;
    }
    // A missing key leaves `out` empty.
    bool get_string(const char* key, std::string& out) {
        const plist::Value* v = dict_.find(key);
        if (!v) return true;
        if (v->type != plist::Value::Type::String) return fail(std::string(key) + " is not a string");
        out = v->str;
        return true;
    }
    // Returns false so that a check can record its reason and leave in one statement.
    bool fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

private:
    const plist::Value& dict_;
    std::string& error_;
};

// ------------------------------------------------------------ embedded texture

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool is_png(const std::vector<uint8_t>& b) {
    // The length test has to come first, as memcmp reads eight bytes.
    return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0;
}

// gzip or zlib (told apart by their headers), never more than `cap` bytes out.
bool inflate_capped(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, size_t cap,
                    std::string& error) {
    z_stream zs{};
    // 15 is zlib's largest window, and adding 32 makes it detect a gzip or zlib header by itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) {
        error = "zlib cannot start";
        return false;
    }
    // zlib declares its input pointer non-const but does not write through it. The whole input is
    // handed over at once, so the loop only has to supply output space.
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    out.clear();
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        size_t have = out.size();
        // One byte past the cap tells a stream that is too big from one that fits exactly.
        size_t room = std::min<size_t>(64 * 1024, cap + 1 - have);
        if (room == 0) break;
        out.resize(have + room);
        zs.next_out = out.data() + have;
        zs.avail_out = uInt(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        // avail_out is the space left unused, so this trims the buffer to the bytes really
        // written.
        out.resize(have + room - zs.avail_out);
        if (rc == Z_OK || rc == Z_STREAM_END) continue;
        inflateEnd(&zs);
        // There is always output room at this point, so Z_BUF_ERROR means the input ran out before
        // the stream ended.
        error = rc == Z_BUF_ERROR ? "texture data is truncated" : "texture data is not gzip or zlib";
        return false;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        error = "texture data inflates past " + std::to_string(cap >> 20) + " MiB";
        out.clear();
        return false;
    }
    return true;
}

bool decode_png(const std::vector<uint8_t>& png, ParticleImage& img, std::string& error) {
    // The header says how much libpng would allocate: check before decoding.
    uint32_t w = 0, h = 0;
    std::string why;
    if (!png_header_size(png.data(), png.size(), w, h, why)) {
        error = "texture data is not a PNG";
        return false;
    }
    if (!picture_size_allowed(w, h, kMaxParticleTextureSide, why)) {
        error = "texture is " + why;
        return false;
    }
    if (!decode_png_rgba(png.data(), png.size(), img, error)) return false;
    // The limits were checked against the header's size, so a decoded picture of another size is
    // dropped and not passed on.
    if (uint32_t(img.width) != w || uint32_t(img.height) != h) {
        img = ParticleImage{};
        error = "texture PNG cannot be converted";
        return false;
    }
    return true;
}

// Peels the layers in order: base64 text, then compression unless the bytes already begin as a
// PNG, then the PNG itself. The first layer to fail leaves its reason in `error`.
bool decode_embedded(const std::string& base64, ParticleImage& img, std::string& error) {
    std::vector<uint8_t> packed, png;
    if (!plist::base64_decode(base64, packed, plist::kMaxTextBytes, error)) return false;
    if (is_png(packed)) png.swap(packed);  // stored without compression
    else if (!inflate_capped(packed, png, kMaxInflatedTextureBytes, error)) return false;
    return decode_png(png, img, error);
}

// ------------------------------------------------------------ files

std::string base_name(const std::string& p) {
    // Both kinds of slash separate, so "art\fx/star.png" gives "star.png". A name ending in a
    // separator gives an empty string, which later counts as no texture file.
    size_t s = p.find_last_of("/\\");
    return s == std::string::npos ? p : p.substr(s + 1);
}

// The name of `name` in the folder that holds `file` (a plain name stays one).
std::string next_to(const std::string& file, const std::string& name) {
    // "fx/boom.plist" and "star.png" give "fx/star.png".
    size_t s = file.find_last_of('/');
    return s == std::string::npos ? name : file.substr(0, s + 1) + name;
}

uint64_t name_hash(const std::string& s) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    // The unsigned type matters: where char is signed, bytes above 127 would sign-extend and the
    // same name would hash differently across platforms.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

// ------------------------------------------------------------ read_emitter

bool read_emitter(const char* text, size_t size, EmitterConfig& cfg, ParticleImage& image,
                  std::string& error, std::string& warning) {
    // Results are reset first so a reused config carries nothing over. After a false return `cfg`
    // may be half filled and should not be used.
    cfg = EmitterConfig{};
    image = ParticleImage{};
    warning.clear();
    plist::Value root;
    if (!plist::parse(text, size, root, error)) return false;
    if (root.type != plist::Value::Type::Dict) {
        error = "the property list holds no dict";
        return false;
    }
    Keys k(root, error);

    const plist::Value* maxp = root.find("maxParticles");
    if (!maxp) return k.fail("maxParticles is missing");
    if (!maxp->is_number()) return k.fail("maxParticles is not a number");
    if (maxp->real < 0) return k.fail("maxParticles is " + num_text(maxp->real) + ", not a count");
    // A fraction is dropped, 12.9 becoming 12. The cap is applied while the count is still a
    // double, so the int conversion below cannot overflow; too many particles is a warning, not a
    // failure.
    double count = std::floor(maxp->real);
    if (count > kMaxParticles) {
        warning = "maxParticles " + num_text(count) + " capped to " + std::to_string(kMaxParticles);
        count = kMaxParticles;
    }
    cfg.max_particles = int(count);

    // Starts at 0, so a file without this key gets gravity mode.
    double type = 0;
    if (!k.get_double("emitterType", type, -kMaxParticleNumber, kMaxParticleNumber)) return false;
    if (type != 0 && type != 1)
        return k.fail("emitterType is " + num_text(type) + ", neither 0 (gravity) nor 1 (radius)");
    cfg.mode = type == 0 ? EmitterConfig::Mode::Gravity : EmitterConfig::Mode::Radius;

    const double big = kMaxParticleNumber;
    // The chain stops at the first bad key, so the error names that one. Missing keys keep the
    // defaults of EmitterConfig. The lifespan itself may not be negative, though its variance may.
    bool good = k.get("duration", cfg.duration_sec) &&
                k.get("particleLifespan", cfg.life_sec, 0, big) &&
                k.get("particleLifespanVariance", cfg.life_var) &&
                k.get("angle", cfg.angle_deg) && k.get("angleVariance", cfg.angle_var) &&
                k.get_color("startColor", cfg.start_color) &&
                k.get_color("startColorVariance", cfg.start_color_var) &&
                k.get_color("finishColor", cfg.finish_color) &&
                k.get_color("finishColorVariance", cfg.finish_color_var) &&
                k.get("startParticleSize", cfg.start_size) &&
                k.get("startParticleSizeVariance", cfg.start_size_var) &&
                k.get("finishParticleSize", cfg.finish_size) &&
                k.get("finishParticleSizeVariance", cfg.finish_size_var) &&
                k.get("rotationStart", cfg.rotation_start) &&
                k.get("rotationStartVariance", cfg.rotation_start_var) &&
                k.get("rotationEnd", cfg.rotation_end) &&
                k.get("rotationEndVariance", cfg.rotation_end_var) &&
                k.get("sourcePositionVariancex", cfg.source_var.x) &&
                k.get("sourcePositionVariancey", cfg.source_var.y) &&
                k.get_blend("blendFuncSource", cfg.blend.src) &&
                k.get_blend("blendFuncDestination", cfg.blend.dst) &&
                k.get("speed", cfg.speed) && k.get("speedVariance", cfg.speed_var) &&
                k.get("gravityx", cfg.gravity.x) && k.get("gravityy", cfg.gravity.y) &&
                k.get("radialAcceleration", cfg.radial_accel) &&
                k.get("radialAccelVariance", "radialAccelerationVariance", cfg.radial_accel_var) &&
                k.get("tangentialAcceleration", cfg.tangential_accel) &&
                k.get("tangentialAccelVariance", "tangentialAccelerationVariance",
                      cfg.tangential_accel_var) &&
                k.get("maxRadius", cfg.max_radius) && k.get("maxRadiusVariance", cfg.max_radius_var) &&
                k.get("minRadius", cfg.min_radius) && k.get("minRadiusVariance", cfg.min_radius_var) &&
                k.get("rotatePerSecond", cfg.rotate_per_sec) &&
                k.get("rotatePerSecondVariance", cfg.rotate_per_sec_var);
    if (!good) return false;

    std::string file, data;
    if (!k.get_string("textureFileName", file) || !k.get_string("textureImageData", data)) return false;
    // Only a name beside the plist: a path in the file must not reach elsewhere.
    cfg.texture_file = base_name(file);
    // Data made only of white space counts as absent, which leaves the named texture file in use.
    if (data.find_first_not_of(" \t\r\n") != std::string::npos) {
        if (!decode_embedded(data, image, error)) {
            error = "textureImageData: " + error;
            return false;
        }
        cfg.embedded_texture = true;
    }
    return true;
}

// ------------------------------------------------------------ Particle

float Particle::size() const { return std::max(0.0f, lerp(size_start, size_end, progress())); }
// Size, rotation and colour all follow progress(), so step has no need to update them.
float Particle::rotation() const { return lerp(rotation_start, rotation_end, progress()); }
EmitterConfig::RGBA Particle::color() const {
    float t = progress();
    return {lerp(color_start.r, color_end.r, t), lerp(color_start.g, color_end.g, t),
            lerp(color_start.b, color_end.b, t), lerp(color_start.a, color_end.a, t)};
}

// ------------------------------------------------------------ ParticleSystem

ParticleSystem::ParticleSystem() {
    // Stepped with the running scene only, so a covered scene's effects pause.
    schedule_update([this](double dt) { step(dt); });
}

// Delegating hooks up the update callback; setting ok_ is what lets step get past its first test.
ParticleSystem::ParticleSystem(const EmitterConfig& cfg, uint64_t seed) : ParticleSystem() {
    cfg_ = cfg;
    // A config need not have come through read_emitter. A negative count would turn into a huge
    // one when step converts it to size_t.
    cfg_.max_particles = std::clamp(cfg_.max_particles, 0, kMaxParticles);
    ok_ = true;
    emitting_ = true;
    set_seed(seed);
}

namespace {
// Effects are started from touches and timers: a file read and parsed once is
// not parsed again while it stays the same on disk.
struct ParsedEmitter {
    // Size and modification time together tell whether the file on disk is still the one that was
    // parsed.
    off_t size = 0;
    struct timespec written {};
    EmitterConfig cfg;
    ParticleImage image;
    std::string warning;
};

bool read_emitter_file(const std::string& path, EmitterConfig& cfg, ParticleImage& image,
                       std::string& error, std::string& warning) {
    // Entries last as long as the program and are replaced only when their file is parsed again.
    static std::map<std::string, ParsedEmitter> parsed;
    struct stat st {};
    // If stat fails the cache is neither consulted nor filled, and the read below reports its own
    // error.
    const bool known = ::stat(path.c_str(), &st) == 0;
    auto it = parsed.find(path);
    if (known && it != parsed.end() && it->second.size == st.st_size &&
        it->second.written.tv_sec == st.st_mtim.tv_sec && it->second.written.tv_nsec == st.st_mtim.tv_nsec) {
        cfg = it->second.cfg;
        image = it->second.image;
        // Kept with the entry so that a cached load warns just as the first one did.
        warning = it->second.warning;
        return true;
    }
    std::string text;
    FileRead got = read_whole_file(path, plist::kMaxTextBytes, text);
    if (!got.ok()) error = got.why;
    if (!got.ok() || !read_emitter(text.data(), text.size(), cfg, image, error, warning)) return false;
    // The stamp was taken before the read. If the file is rewritten in between, the entry holds
    // the older time and the next call reads it afresh. Failures are not stored, so a broken file
    // is tried again each time.
    if (known) parsed[path] = {st.st_size, st.st_mtim, cfg, image, warning};
    return true;
}
}  // namespace

std::unique_ptr<ParticleSystem> ParticleSystem::create(const std::string& file) {
    const NodeContext* c = NodeContext::current();
    TextureCache* textures = c ? c->textures : nullptr;
    Renderer* renderer = c ? c->renderer : nullptr;
    // This text stands only when there is no cache; a failed read puts its own reason in its
    // place.
    std::string error = "no texture cache (no director runs)", warning;
    EmitterConfig cfg;
    ParticleImage image;
    if (!textures || !read_emitter_file(textures->path_of(file), cfg, image, error, warning)) {
        log("particles: cannot load \"%s\": %s", file.c_str(), error.c_str());
        auto empty = std::make_unique<ParticleSystem>();
        empty->file_ = file;
        return empty;
    }
    if (!warning.empty()) log("particles: \"%s\": %s", file.c_str(), warning.c_str());
    // Seeded by name, so the same effect looks the same on every run.
    auto ps = std::make_unique<ParticleSystem>(cfg, name_hash(file));
    ps->file_ = file;
    // With a renderer the embedded pixels become a texture now; without one they wait in
    // pending_image_ for a draw. If there is neither an embedded picture nor a file name, draw
    // hands the renderer a null texture.
    if (!image.rgba.empty()) {
        // The embedded picture wins: the file is complete without its neighbours.
        if (renderer) ps->embedded_ = renderer->create_texture(image.width, image.height, image.rgba.data());
        else ps->pending_image_ = std::move(image);
    } else if (!cfg.texture_file.empty()) {
        ps->picture_name_ = next_to(file, cfg.texture_file);
        ps->picture_ = textures->get(ps->picture_name_);
    }
    return ps;
}

Texture* ParticleSystem::texture() const {
    return embedded_ ? embedded_.get() : picture_.texture.get();
}

void ParticleSystem::set_seed(uint64_t seed) {
    // The multiplier spreads small seeds over all 64 bits. Being odd, it maps only seed 0 to 0, a
    // state the xorshift steps could never leave, hence the replacement by 1.
    rng_ = seed * 0x9E3779B97F4A7C15ull;
    if (rng_ == 0) rng_ = 1;
}

float ParticleSystem::random11() {
    // xorshift64*: small, fast and the same on every platform.
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    uint64_t x = rng_ * 2685821657736338717ull;
    // The top 24 bits, as many as a float holds exactly, are divided by 2^24 and stretched to run
    // from -1 up to but not including 1. A value of 8388608 gives 0.5 and so 0.
    return float(double(x >> 40) / 16777216.0) * 2.0f - 1.0f;
}

void ParticleSystem::spawn() {
    const EmitterConfig& c = cfg_;
    Particle p;
    // Variances reach both ways: a life of 2 with variance 0.5 falls between 1.5 and 2.5.
    p.life_sec = c.life_sec + c.life_var * random11();
    // A particle with no life, or a NaN one, is not added, yet step still counts it against the
    // emission credit.
    if (!(p.life_sec > 0)) return;
    p.origin.x = c.source_var.x * random11();
    p.origin.y = c.source_var.y * random11();
    p.pos = p.origin;
    auto color = [&](const EmitterConfig::RGBA& base, const EmitterConfig::RGBA& var) {
        EmitterConfig::RGBA out;
        // Separate statements fix the order of the four draws, so a seed gives the same colours
        // each time.
        out.r = clamp01(base.r + var.r * random11());
        out.g = clamp01(base.g + var.g * random11());
        out.b = clamp01(base.b + var.b * random11());
        out.a = clamp01(base.a + var.a * random11());
        return out;
    };
    p.color_start = color(c.start_color, c.start_color_var);
    p.color_end = color(c.finish_color, c.finish_color_var);
    p.size_start = std::max(0.0f, c.start_size + c.start_size_var * random11());
    // The marker value copies the start size after its own variance, and takes no random number,
    // so later draws shift by one.
    p.size_end = c.finish_size == EmitterConfig::kSameSizeAsStart
                     ? p.size_start
                     : std::max(0.0f, c.finish_size + c.finish_size_var * random11());
    p.rotation_start = c.rotation_start + c.rotation_start_var * random11();
    p.rotation_end = c.rotation_end + c.rotation_end_var * random11();
    float angle = radians(c.angle_deg + c.angle_var * random11());
    if (c.mode == EmitterConfig::Mode::Gravity) {
        float speed = c.speed + c.speed_var * random11();
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.radial_accel = c.radial_accel + c.radial_accel_var * random11();
        p.tangential_accel = c.tangential_accel + c.tangential_accel_var * random11();
    } else {
        p.angle_rad = angle;
        p.turn_rad_per_sec = radians(c.rotate_per_sec + c.rotate_per_sec_var * random11());
        p.radius_start = c.max_radius + c.max_radius_var * random11();
        p.radius_end = c.min_radius + c.min_radius_var * random11();
        // Placed on its circle at once, because step moves particles before it spawns and this one
        // is drawn before its first move.
        p.pos = p.origin + Vec2(std::cos(angle), std::sin(angle)) * p.radius_start;
    }
    particles_.push_back(p);
}

void ParticleSystem::step(double dt_sec) {
    if (!ok_ || !(dt_sec > 0)) return;
    const float dt = float(dt_sec);
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age_sec += dt;
        if (p.age_sec >= p.life_sec) {
            // The last particle fills the gap, and `i` stays put so that it gets its turn too.
            // This is quick but does not keep the particles in order of age.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        if (cfg_.mode == EmitterConfig::Mode::Gravity) {
            // Radial pushes away from the emitter, tangential turns around it.
            Vec2 radial;
            float len = std::sqrt(p.pos.x * p.pos.x + p.pos.y * p.pos.y);
            // A particle exactly at the centre has no outward direction, and the test avoids
            // dividing by zero.
            if (len > 0) radial = p.pos * (1.0f / len);
            // A quarter turn counter-clockwise: a radial of (1, 0) gives (0, 1).
            Vec2 tangential(-radial.y, radial.x);
            Vec2 accel = radial * p.radial_accel + tangential * p.tangential_accel + cfg_.gravity;
            // Velocity is updated first and the move uses the new value; swapping the two lines
            // would change every path.
            p.velocity += accel * dt;
            p.pos += p.velocity * dt;
        } else {
            // Position is worked out from age and not added up, so the path does not drift with
            // the length of the steps.
            float a = p.angle_rad + p.turn_rad_per_sec * p.age_sec;
            float radius = lerp(p.radius_start, p.radius_end, p.progress());
            p.pos = p.origin + Vec2(std::cos(a), std::sin(a)) * radius;
        }
        ++i;
    }
    // Once emission ends, the particles already alive still age and move above.
    if (!emitting_) return;
    const double rate = cfg_.emission_rate();
    const size_t cap = size_t(cfg_.max_particles);
    // No credit gathers while every slot is taken, so freed slots are not followed by a burst.
    if (rate > 0 && particles_.size() < cap) {
        // Credit is time not yet paid out in particles. At 10 a second, a step of 0.25 s pays for
        // floor(2.5) = 2 and carries 0.05 s over. The 1e-9 below saves a particle when rounding
        // leaves the product just under a whole number.
        emit_credit_ += dt_sec;
        const double every = 1.0 / rate;
        // Bounded by the free slots, so a tiny life can't make a huge loop.
        double due = std::floor(emit_credit_ * rate + 1e-9);
        size_t n = size_t(std::min(due, double(cap - particles_.size())));
        for (size_t i = 0; i < n; ++i) spawn();
        emit_credit_ -= double(n) * every;
        // Credit this large means the slots ran out. Whole particles owed are forgotten and the
        // fraction kept: with 0.1 s each, 0.35 s becomes 0.05 s.
        if (emit_credit_ >= every) emit_credit_ = std::fmod(emit_credit_, every);
        // The 1e-9 allowance can pay for a particle a hair early, which leaves the credit slightly
        // negative.
        if (emit_credit_ < 0) emit_credit_ = 0;
    }
    elapsed_sec_ += dt_sec;
    // Tested after spawning, so the step that reaches the end still emits. A negative duration
    // keeps the emitter running.
    if (cfg_.duration_sec >= 0 && elapsed_sec_ >= cfg_.duration_sec) emitting_ = false;
}

void ParticleSystem::draw(Renderer& r, const Affine& m) {
    if (particles_.empty()) return;
    // Pixels that had no renderer at creation are uploaded here, then released so it happens once.
    if (!embedded_ && !pending_image_.rgba.empty()) {
        embedded_ = r.create_texture(pending_image_.width, pending_image_.height, pending_image_.rgba.data());
        pending_image_ = ParticleImage{};
    }
    if (picture_.pending) {
        const NodeContext* c = NodeContext::current();
        if (!c || !c->textures) return;  // nothing runs that could make it
        picture_ = c->textures->get_now(picture_name_);
    }
    Texture* tex = texture();
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // The part of the particle's square the picture covers: a picture cut
    // smaller than its full size covers only where it sits.
    float fx0 = 0, fy0 = 0, fx1 = 1, fy1 = 1;
    // An embedded picture is used whole, so it keeps the full 0 to 1 ranges set above.
    if (!embedded_ && tex && tex->width > 0 && tex->height > 0) {
        const Rect& s = picture_.src;
        u0 = s.origin.x / tex->width;
        u1 = (s.origin.x + s.size.w) / tex->width;
        v0 = s.origin.y / tex->height;
        v1 = (s.origin.y + s.size.h) / tex->height;
        const Size c = picture_.content;
        if (c.w > 0 && c.h > 0) {
            // A source 50 wide at offset 25 in a content width of 100 covers 0.25 to 0.75 of the
            // square.
            fx0 = picture_.offset.x / c.w;
            fx1 = (picture_.offset.x + s.size.w) / c.w;
            fy0 = picture_.offset.y / c.h;
            fy1 = (picture_.offset.y + s.size.h) / c.h;
        }
    }
    const Color3 tint = color();
    // The node's own colour and opacity scale those of each particle.
    const float kr = tint.r / 255.0f, kg = tint.g / 255.0f, kb = tint.b / 255.0f;
    const float ka = opacity() / 255.0f;

    // Clearing keeps the capacity, so later frames can fill the same buffers without allocating.
    vertices_.clear();
    indices_.clear();
    vertices_.reserve(particles_.size() * 4);
    indices_.reserve(particles_.size() * 6);
    for (const Particle& p : particles_) {
        const float h = p.size() * 0.5f;
        const float rad = radians(p.rotation());
        const float cs = std::cos(rad), sn = std::sin(rad);
        const EmitterConfig::RGBA c = p.color();
        const Color4 col{to_byte(c.r * kr), to_byte(c.g * kg), to_byte(c.b * kb), to_byte(c.a * ka)};
        // Clockwise on screen with y up.
        auto corner = [&](float x, float y) {
            // Turned by 90 degrees, the offset (1, 0) becomes (0, -1). Positions are local to the
            // node, so moving it carries its living particles along.
            return m.apply({p.pos.x + x * cs + y * sn, p.pos.y - x * sn + y * cs});
        };
        const int base = int(vertices_.size());
        // Maps fractions of the square to offsets from its centre: with h = 16, 0.25 and 0.75
        // become -8 and 8.
        const float x0 = h * (2 * fx0 - 1), x1 = h * (2 * fx1 - 1);
        const float y0 = h * (2 * fy0 - 1), y1 = h * (2 * fy1 - 1);
        vertices_.push_back({corner(x0, y0), col, {u0, v1}});
        vertices_.push_back({corner(x1, y0), col, {u1, v1}});
        vertices_.push_back({corner(x1, y1), col, {u1, v0}});
        vertices_.push_back({corner(x0, y1), col, {u0, v0}});
        // `base` shifts the pattern to this particle's corners: the second one uses 4, 5, 6 and 4,
        // 6, 7.
        for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
    }
    r.draw_triangles(tex, vertices_.data(), int(vertices_.size()), indices_.data(), int(indices_.size()),
                     cfg_.blend);
}

}  // namespace eng
