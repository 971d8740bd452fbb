// The drawing of a running game: a GameEffects that turns what the world reports each tick
// into work queued in the graphic context's layers: the planet, the marble sprites with
// their glare, the waiting marbles, lightning arcs, flares and explosion bursts. Nothing
// is drawn here directly; the context runs the queues when it renders the frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/curves.hpp"
#include "foundation/random.hpp"
#include "game/core/world.hpp"
#include "game/marbles/draw_marbles.hpp"
#include "graphics/graphic_context.hpp"
#include "graphics/mesh.hpp"
#include "graphics/texture.hpp"
#include "graphics/vertex_floats.hpp"

namespace korvel {

// The game's context layout: KorvelNbLayers layers, the marble layer sorted by depth,
// alpha blending with depth writes for the planet and marbles, additive blending under the
// depth test for the trail and effect layers, and the environment, glow, trajectory and
// interface layers drawn over the depth (each of their drawings sets its own blending).
GraphicContextOptions game_context_options(Vec2 size);

// The camera the game draws with.
inline constexpr double game_fov_y = 67.4;
inline constexpr double game_near = 1.0;
inline constexpr double game_far = 150.0;

// The planet's two passes over its mesh, drawn at once in the current matrix: the lit
// solid, shaded through the sphere map by the texture select_shading binds (plain when it
// answers false), then the rim's glow added through the sphere map from the texture
// select_rim binds (none when it answers false).
void draw_planet_passes(const DrawProc& draw_mesh, const std::function<bool()>& select_shading,
                        const std::function<bool()>& select_rim);

// A stand-in planet for shapes whose mesh cannot be read: a unit sphere.
GraphicMeshResource sphere_mesh(int subdivisions);

class DrawingEffects : public GameEffects {
public:
    DrawingEffects(GraphicContext& context, const KorvelR& resources, Random random = Random{});

    // Once a frame after the tick: queues the effects.
    void update(double frame_time);

    void game_step(double step) override;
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
    void lightning(const LightningDrawing& arc) override;
    EffectDraw flare(int kind, const Vec3& position, MarbleMode marble_mode, bool is_comet, bool is_eternal) override;
    EffectDraw waiting_flare(int kind, const Vec3& position) override;
    EffectDraw explosion(int kind, ExplosionCause cause, const Vec3& position) override;
    EffectDraw trail(std::shared_ptr<const TrailHead> head) override;

    // Flare and burst particles the world's effects drew since the last update.
    std::size_t particle_count() const { return batch_->drawn; }
    // Sprites queued since the last update (tests and benchmarks).
    std::size_t sprites_queued() const { return sprites_; }

    // A burst gives this many particles.
    static constexpr int burst_particles = 100;

private:
    // One flare or burst particle: where it starts and how it moves, grows and fades over
    // its life. Its place at an age follows from these, so it needs no state of its own.
    struct Spark {
        Vec3 position, velocity;
        Vec3 colour;
        double life = 1.0;
        double size0 = 1.0, size1 = 1.0;
        double drag = 0.0;
        double alpha = 1.0;
        int layer = 0;
        // Along curves of its life ratio t instead, where given: its size is size0 times
        // size(t), its alpha is alpha times alpha(t) (and times envelope(t)); over each
        // 1/60 s of its flight its speed is multiplied by speed(t), or is drift(t) times
        // its start velocity.
        struct Curves {
            const CurveT* size = nullptr;
            const CurveT* alpha = nullptr;
            const CurveT* envelope = nullptr;
            const CurveT* speed = nullptr;
            const CurveT* drift = nullptr;
            // The flight so far, stepped 1/60 s at a time: the way flown (as a multiple of
            // the start velocity), the speed now (the same multiple), the age reached.
            double flown = 0.0, speed_now = 1.0, age = 0.0;
        } curves;
    };
    // Moves a spark's flight on to its age (sparks slowed by a speed curve only).
    static void fly(Spark& s, double age);
    // The particles an effect draws in a tick, gathered into one array a layer and queued
    // at the next update: the sprites are all alike, and a draw call each costs the GL
    // driver more than the rest of the frame. The effects hold it, so it outlives this.
    struct Batch {
        Vec3 right{1, 0, 0}, up{0, 1, 0};
        // Where the camera is and looks, and the pixels across a unit at distance 1: how
        // large a spark shows decides which mipmap levels it samples.
        Vec3 eye{0, 0, 0}, ahead{0, 0, -1};
        double pixels_per_unit = 0.0;
        GraphicTexturePtr flare;
        int flare_cell = 0;
        Rect cell{0, 0, 1, 1};
        // What the tick fills, one array a layer (by layer number). The update makes it
        // `queued`, drawn by that frame's render, and empties the arrays of the frame
        // before for the next tick: both keep their room, so the sparks allocate nothing
        // from frame to frame.
        std::vector<VertexFloats> layers = std::vector<VertexFloats>(KorvelNbLayers),
                                  queued = std::vector<VertexFloats>(KorvelNbLayers);
        // Counts the updates; a draw queued by an earlier update finds its array refilled.
        std::uint64_t generation = 0;
        std::size_t drawn = 0;
        std::size_t pending = 0;
        // What of the flare a spark draws, by threshold tier and coarsest level: the part of
        // the cell and where its edges sit across the spark. Every spark of a frame asks,
        // and they share a few answers; kept while the flare's parts and the cell stay.
        struct Part {
            Rect shown, across;
            bool known = false, empty = false;
        };
        static constexpr int nb_levels = 31;  // the coarsest levels sampled_level answers
        std::array<Part, std::size_t(GraphicTexture::nb_shown_tiers * nb_levels)> parts{};
        std::uint64_t parts_version = 0;
        Rect parts_cell{0, 0, 0, 0};
        double flare_texels = 0.0;
        bool parts_kept = false;
        void add(const Spark& s, double age);
        // The pixels across something `size` wide at `position`, seen from this camera.
        double pixels_across(const Vec3& position, double size) const;
    };
    EffectDraw sparks(std::vector<Spark> sparks);
    void sprite(int layer, const GraphicTexturePtr& sheet, int cell, const Vec3& position, double size, const Vec3& colour,
                double alpha, bool additive, std::optional<Quat> facing = std::nullopt);
    // The coarsest mipmap level a camera-facing sprite of that size at that place samples.
    int sampled_level(const GraphicTexture& texture, int cell, const Vec3& position, double size) const;
    Vec3 tinted(int kind) const;

    GraphicContext& context_;
    const KorvelR& resources_;
    Random random_;
    Pivot camera_ = pivot_identity;
    // The colour-blind aid as this frame draws it: read once a frame, with the camera.
    bool colour_blind_ = false;
    std::shared_ptr<Batch> batch_ = std::make_shared<Batch>();
    std::map<const ConcreteShape*, std::shared_ptr<GraphicMesh>> meshes_;
    GraphicTexturePtr lightning_, lightning_dot_;  // the arc's strip and its end dots
    std::shared_ptr<GraphicMesh> stand_in_;
    // Each arc's own shape, kept while the arc is drawn from tick to tick.
    struct Arc {
        LightningShape shape;
        bool seen = true;
    };
    std::map<std::uint64_t, Arc> arcs_;
    double step_ = 0.0;     // the game step of the last tick
    std::size_t sprites_ = 0;
    // What each sprite queued into the context's present queues draws: its procedure holds
    // only the index, small enough to be stored without an allocation a sprite.
    struct SpriteDraw {
        GraphicTexturePtr texture;
        Rect rect, shown;
        Quat facing;
        Vec3 position;
        double size;
        Vec3 colour;
        double alpha;
        bool additive;
    };
    std::vector<SpriteDraw> sprite_draws_;
    std::uint64_t sprite_draws_reset_ = 0;
    EnvironmentDrawer environment_drawer_;
    // Where each marble was drawn last, so its sprite turns with its motion on the screen;
    // entries not drawn since the last update go.
    struct Seen {
        Vec3 position;
        bool seen = true;
    };
    std::unordered_map<std::uintptr_t, Seen> marbles_seen_;
    // The last places of each waiting marble, newest first: its focus trail.
    struct Trace {
        std::vector<Vec3> places;
        bool seen = true;
    };
    std::map<std::uintptr_t, Trace> waiting_traces_;

public:
    // Waiting marbles leave a trail of fading sprites as they move in (on by default).
    bool focus_trail = true;
    static constexpr std::size_t focus_trail_length = 6;
};

}  // namespace korvel
