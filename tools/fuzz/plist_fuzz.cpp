// Fuzz target for particle files: any bytes go through the property-list
// reader and the emitter reader (base64, inflate, PNG); whatever they accept
// is run and drawn, and the caps are checked to hold.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/particles.h"
#include "engine/core/null_renderer.h"
#include "engine/platform/sdl/sdl_renderer.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// Checks what reaches a back end: finite points, indices inside the batch.
class CheckingRenderer : public eng::NullRenderer {
public:
    std::shared_ptr<eng::Texture> load_texture(const std::string&, std::string& error) override {
        error = "no files here";
        return nullptr;
    }
    void draw_triangles(eng::Texture*, const eng::Vertex* v, int nv, const int* idx, int ni,
                        eng::BlendFunc) override {
        for (int i = 0; i < nv; ++i) require(std::isfinite(v[i].pos.x) && std::isfinite(v[i].pos.y));
        for (int i = 0; i < ni; ++i) require(idx[i] >= 0 && idx[i] < nv);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Embedded pictures decode as the game's do.
    static const bool decoder = (eng::platform::use_sdl_png_decoder(), true);
    (void)decoder;
    eng::EmitterConfig cfg;
    eng::ParticleImage image;
    std::string error, warning;
    if (!eng::read_emitter(reinterpret_cast<const char*>(data), size, cfg, image, error, warning)) {
        require(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    require(cfg.max_particles >= 0 && cfg.max_particles <= eng::kMaxParticles);
    const size_t side = eng::kMaxParticleTextureSide;
    require(image.rgba.size() <= side * side * 4);
    require(image.rgba.size() == size_t(image.width) * size_t(image.height) * 4);

    eng::ParticleSystem ps(cfg);
    CheckingRenderer r;
    for (int i = 0; i < 20; ++i) {
        ps.step(1.0 / 60);
        require(ps.particle_count() <= size_t(cfg.max_particles));
    }
    ps.draw(r, eng::Affine{});
    return 0;
}
