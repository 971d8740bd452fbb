// The drawing of a running game: a GameEffects that turns what the world reports each tick
// into work queued in the graphic context's layers: the planet, the marble sprites with
// their glare, the waiting marbles, lightning arcs, flares and explosion bursts. Nothing
// is drawn here directly; the context runs the queues when it renders the frame.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/random.hpp"
#include "game/core/world.hpp"
#include "game/marbles/draw_marbles.hpp"
#include "graphics/graphic_context.hpp"
#include "graphics/mesh.hpp"
#include "graphics/texture.hpp"

namespace korvel {

// The game's context layout: KorvelNbLayers layers, the marble layer sorted by depth,
// alpha blending with depth writes for the planet and marbles, additive blending without
// depth writes for the effect, glow and trajectory layers.
GraphicContextOptions game_context_options(Vec2 size);

// The camera the game draws with.
inline constexpr double game_fov_y = 67.4;
inline constexpr double game_near = 1.0;
inline constexpr double game_far = 150.0;

// A stand-in planet for shapes whose mesh cannot be read: a unit sphere.
GraphicMeshResource sphere_mesh(int subdivisions);

class DrawingEffects : public GameEffects {
public:
    DrawingEffects(GraphicContext& context, const KorvelR& resources, Random random = Random{});

    // Once a frame after the tick: ages the effects by the frame time and queues them.
    void update(double dt);

    void camera(const Pivot& camera_pivot) override;
    void blur(double blend) override;
    // The background is drawn by whoever plays environments (a layer above this one);
    // without a drawer the game plays on black.
    using EnvironmentDrawer =
        std::function<void(GraphicContext&, std::string_view name, double time, double alpha, const Pivot& background)>;
    void set_environment_drawer(EnvironmentDrawer drawer) { environment_drawer_ = std::move(drawer); }
    void environment(std::string_view name, double time, double alpha, const Pivot& background) override;
    void planet(const PlanetDrawing& p) override;
    void marble(const MarbleDrawing& m) override;
    void waiting_marble(const WaitingMarbleDrawing& m) override;
    void aim_mark(const AimMarkDrawing& m) override;
    void lightning_arc(const Vec3& from, const Vec3& to, int kind, double alpha) override;
    void popping_flare(int kind, std::function<Vec3()> position) override;
    void explosion(int kind, const Vec3& position) override;
    void flare(int kind, const Vec3& position, bool real_time) override;

    std::size_t particle_count() const { return particles_.size(); }
    std::size_t trail_count() const { return trails_.size(); }
    // Sprites queued since the last update (tests and benchmarks).
    std::size_t sprites_queued() const { return sprites_; }

    // A burst gives this many particles.
    static constexpr int burst_particles = 100;

private:
    struct Spark {
        Vec3 position, velocity;
        Vec3 colour;
        double age = 0.0, life = 1.0;
        double size0 = 1.0, size1 = 1.0;
        double drag = 0.0;
        double alpha = 1.0;
        int layer = 0;
    };
    void sprite(int layer, const GraphicTexturePtr& sheet, int cell, const Vec3& position, double size, const Vec3& colour,
                double alpha, bool additive);
    Vec3 tinted(int kind) const;
    void comet_trail(std::uintptr_t id, const Vec3& position);

    // A comet's trail follows the marble while it is reported, then retracts and goes.
    struct Trail {
        struct Head {
            Vec3 position;
            bool alive = true;
        };
        std::shared_ptr<Head> head = std::make_shared<Head>();
        std::unique_ptr<TrailParticle> ribbon;
        bool seen = true;
    };

    GraphicContext& context_;
    const KorvelR& resources_;
    Random random_;
    Pivot camera_ = pivot_identity;
    MarbleMode last_mode_ = MarbleMode::normal;
    std::vector<Spark> particles_;
    std::map<const ConcreteShape*, std::shared_ptr<GraphicMesh>> meshes_;
    std::map<std::uintptr_t, Trail> trails_;
    GraphicTexturePtr lightning_, lightning_dot_;  // the arc's strip and its end dots
    std::shared_ptr<GraphicMesh> stand_in_;
    // One arc shape per queued arc this tick, reused in order from tick to tick.
    std::vector<LightningShape> arcs_;
    std::size_t arcs_used_ = 0;
    double last_dt_ = 1.0 / 60;
    std::size_t sprites_ = 0;
    EnvironmentDrawer environment_drawer_;
};

}  // namespace korvel
