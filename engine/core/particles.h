#pragma once
// Particle effects described by Particle-Designer style property lists.
// An effect is a node: particles live in its own space around its origin
// and move with it. A file that can't be used gives an empty effect (one
// log line naming the file), so a scene never has to check.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/platform.h"
#include "engine/core/texture_cache.h"

namespace eng {

// What a hostile file may make us allocate.
constexpr int kMaxParticles = 4000;                    // larger maxParticles is capped
constexpr int kMaxParticleTextureSide = 1024;          // pixels, each way
constexpr size_t kMaxInflatedTextureBytes = 4u << 20;  // the embedded PNG after gunzip
// Numbers beyond this are refused: nothing on a 1024-point screen needs them,
// and they keep the simulation finite.
constexpr double kMaxParticleNumber = 1e6;

struct EmitterConfig {
    enum class Mode { Gravity, Radius };
    struct RGBA {
        float r = 0, g = 0, b = 0, a = 0;
    };
    // finish_size with this value: each particle keeps its start size.
    static constexpr float kSameSizeAsStart = -1;

    Mode mode = Mode::Gravity;
    int max_particles = 0;
    float duration_sec = -1;  // negative: emits for ever
    float life_sec = 0, life_var = 0;
    float angle_deg = 0, angle_var = 0;  // 0 = right, 90 = up
    RGBA start_color, start_color_var, finish_color, finish_color_var;  // 0..1
    float start_size = 0, start_size_var = 0, finish_size = 0, finish_size_var = 0;  // points
    float rotation_start = 0, rotation_start_var = 0;  // degrees, clockwise
    float rotation_end = 0, rotation_end_var = 0;
    Vec2 source_var;  // spawn offset range, points each way
    BlendFunc blend = BlendFunc::alpha_straight();

    // Gravity mode, points and seconds.
    float speed = 0, speed_var = 0;
    Vec2 gravity;
    float radial_accel = 0, radial_accel_var = 0;
    float tangential_accel = 0, tangential_accel_var = 0;

    // Radius mode: from max_radius to min_radius over a particle's life.
    float max_radius = 0, max_radius_var = 0, min_radius = 0, min_radius_var = 0;
    float rotate_per_sec = 0, rotate_per_sec_var = 0;  // degrees, counter-clockwise

    // The picture: a file beside the plist (base name only), or embedded.
    std::string texture_file;
    bool embedded_texture = false;

    // Particles per second: enough to keep max_particles alive.
    double emission_rate() const {
        return life_sec > 0 ? double(max_particles) / double(life_sec) : 0.0;
    }
};

// Decoded embedded texture.
using ParticleImage = Image;

// Reads a particle plist held in memory. On failure, `error` says why. A
// usable file with something capped sets `warning`. Embedded texture data
// (base64 of a gzip- or zlib-compressed PNG) is decoded into `image`.
bool read_emitter(const char* text, size_t size, EmitterConfig& cfg, ParticleImage& image,
                  std::string& error, std::string& warning);

struct Particle {
    Vec2 pos;     // in the effect's space
    Vec2 origin;  // spawn offset (radius mode circles around it)
    Vec2 velocity;
    float radial_accel = 0, tangential_accel = 0;
    float angle_rad = 0, turn_rad_per_sec = 0, radius_start = 0, radius_end = 0;
    EmitterConfig::RGBA color_start, color_end;
    float size_start = 0, size_end = 0;
    float rotation_start = 0, rotation_end = 0;
    float age_sec = 0, life_sec = 0;

    float progress() const { return life_sec > 0 ? age_sec / life_sec : 1.0f; }
    float size() const;
    float rotation() const;
    EmitterConfig::RGBA color() const;
};

class ParticleSystem : public Node {
public:
    // Loads `file` (a name in the asset folder, e.g. "Bubbles.plist"); never
    // null: a bad file gives an empty effect.
    static std::unique_ptr<ParticleSystem> create(const std::string& file);

    // An empty effect.
    ParticleSystem();
    // An effect running `cfg` with no picture (tests, the fuzzer).
    explicit ParticleSystem(const EmitterConfig& cfg, uint64_t seed = 1);

    bool active() const { return ok_ && emitting_; }  // still emitting
    size_t particle_count() const { return particles_.size(); }
    bool ok() const { return ok_; }  // the file loaded
    const EmitterConfig& config() const { return cfg_; }
    const std::vector<Particle>& particles() const { return particles_; }
    const std::string& file() const { return file_; }
    // The picture particles are drawn with (null until made, or when none).
    Texture* texture() const;

    // Stops emitting; live particles run out their lives.
    void stop() { emitting_ = false; }
    // Restarts the random sequence (each effect starts from its file name's).
    void set_seed(uint64_t seed);
    // One step of the simulation; the director calls it every frame.
    void step(double dt_sec);

    void draw(Renderer& r, const Affine& node_to_world) override;

private:
    void spawn();
    float random11();  // uniform in [-1, 1]

    EmitterConfig cfg_;
    bool ok_ = false;
    bool emitting_ = false;
    std::string file_;
    double elapsed_sec_ = 0;
    double emit_credit_ = 0;  // seconds of emission not yet turned into particles
    uint64_t rng_ = 1;
    std::vector<Particle> particles_;

    Picture picture_;                   // from texture_file, through the texture cache
    std::string picture_name_;          // its name there, to take it once made when it came pending
    std::shared_ptr<Texture> embedded_;  // from the embedded data, made on the renderer
    ParticleImage pending_image_;        // embedded pixels waiting for a renderer
    std::vector<Vertex> vertices_;       // reused each frame
    std::vector<int> indices_;
};

}  // namespace eng
