// The game world: one running game as plain records whose nesting mirrors the component
// tree of the data-flow model (marble.test.logic.life.heat). The tick (tick.hpp) recomputes
// the fields phase by phase; a field that needs last tick's value is a Tracked<T>, whose
// `past` the phase copies just before it writes `now`. A field that has no value yet is an
// empty std::optional (the typed "undefined" of the model): accumulators start from 0.0,
// flags read as false, pivots as the identity.
//
// Objects made during a tick wait on the new_* lists and join the live lists at the end of
// the tick; dead objects are removed then. The world never draws or plays sounds itself: it
// tells a GameEffects sink what to draw and what happened, so a test can record it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bits.hpp"
#include "foundation/maths.hpp"
#include "game/marbles/reactions.hpp"
#include "game/marbles/sending_sender.hpp"
#include "modes/configuration.hpp"
#include "modes/game_mode.hpp"
#include "game/session/control.hpp"
#include "game/session/wave_info.hpp"
#include "physics/dynamics/marble_dynamics.hpp"
#include "physics/dynamics/resources.hpp"

namespace korvel {

// A value with the copy it had at the previous tick.
template <class T>
struct Tracked {
    T now{};
    T past{};
    // Copies now into past, then sets now.
    void set(T v) {
        past = now;
        now = std::move(v);
    }
    void roll() { past = now; }
    bool changed() const { return !(now == past); }
};

inline double value_or_zero(const std::optional<double>& v) { return v.value_or(0.0); }
inline constexpr double infinite_time = std::numeric_limits<double>::infinity();

// ---- seams ------------------------------------------------------------------------------

// The player's mouse as the world reads it: pixels from the window centre, y upwards.
struct MouseState {
    double x = 0.0, y = 0.0;
    int wheel = 0;
    bool left = false, right = false;
    // Presses of each button seen so far, counted as they happen: a click that goes down
    // and up between two ticks leaves the buttons up, but not these.
    std::uint64_t left_presses = 0, right_presses = 0;
};

// One button as the ticks read it. Each press the window saw reaches the game once, as the
// button down for at least one tick; a press released before the tick that reads it is down
// for that one tick, and two such presses are told apart by an up tick between them.
class ButtonLatch {
public:
    bool read(bool held, std::uint64_t presses) {
        // The presses before the world's first tick were not made in this game.
        if (started_ && presses > seen_) pending_ += presses - seen_;
        started_ = true;
        seen_ = presses;
        bool down = held;
        if (pending_ > 0) {
            down = !last_;  // a press after a press shows the release between them first
            if (down) --pending_;
        }
        last_ = down;
        return down;
    }

private:
    std::uint64_t seen_ = 0, pending_ = 0;
    bool started_ = false, last_ = false;
};

class GameInput {
public:
    virtual ~GameInput() = default;
    virtual MouseState mouse() const = 0;
    // The game holds the mouse while it plays: locked, it reads relative motion only.
    virtual void lock_mouse(bool on) = 0;
    virtual void set_mouse(double x, double y) = 0;
};

// The input of a headless game: a mouse that can be scripted between ticks.
class ScriptedInput final : public GameInput {
public:
    MouseState state{};
    bool locked = false;
    MouseState mouse() const override { return state; }
    void lock_mouse(bool on) override { locked = on; }
    void set_mouse(double x, double y) override {
        state.x = x;
        state.y = y;
    }
};

// One marble as the drawing sees it in a tick.
struct MarbleDrawing {
    Vec3 position;
    double alpha = 1.0;
    double ratio = 1.0;       // size factor while it burns away
    int previous_kind = 0;
    int kind = 0;
    double kind_change_ratio = 0.0;
    bool is_comet = false;
    bool is_frozen_solid = false;
    bool is_ignited = false;
    double surrounding_heat = 0.0;
    MarbleMode marble_mode = MarbleMode::normal;
    double time = 0.0;
    std::uintptr_t id = 0;  // the same for a marble's whole life (comet trails follow it)
};

// Where a falling marble will land: the point on the planet below it, its surface normal
// (facing the viewer) and the mark's size.
struct AimMarkDrawing {
    Vec3 position;
    Vec3 normal;
    int kind = 0;
    double size = 1.0;
    double alpha = 1.0;
};

struct PlanetDrawing {
    const ConcreteShape* shape = nullptr;
    Pivot planet_pivot;
    int airborn_level = 0;
    double mesh_scale = 1.0;
};

struct WaitingMarbleDrawing {
    Vec3 position;
    int kind = 0;
    bool is_comet = false;
    double life_ratio = 0.0;  // game seconds since it started dying
    std::uintptr_t id = 0;    // the same for its whole wait (its trail follows it)
};

// The head of a marble's trail as the world keeps it each tick: where the marble is,
// whether the trail's rule holds (it grows while it does and retracts while it does not),
// and whether the marble has gone (the trail then retracts for good, and ends).
struct TrailHead {
    Vec3 position;
    bool is_active = false;
    bool is_gone = false;
};

// What a marble's own sounds need: which marble, its kind and mode, and where it is.
struct MarbleSound {
    int ball_id = -1;
    int kind = 0;
    // The marble's own mode for its travel sound; the world's marble mode for its loop.
    MarbleMode mode = MarbleMode::none;
    bool is_comet = false;
    bool is_step_mode = false;
    // Follows the marble each tick and outlives it, so a sound fading out after the marble
    // has gone still has a place.
    std::shared_ptr<const Vec3> position;
};

// One electric arc of a reaction, between two world positions, with the planet's surface
// normals under its ends and its middle (the arc bows away from the surface).
struct LightningDrawing {
    Vec3 from, to;
    Vec3 normal_from{0, 1, 0}, normal_to{0, 1, 0}, normal_mid{0, 1, 0};
    int kind = 0;
    double alpha = 1.0;
    std::uint64_t arc = 0;  // which arc: the same one from tick to tick keeps its shape
};

// Where the world sends what it draws and what it makes heard. Every call is deferred
// work: drawing is queued in render layers by the implementation. The default does nothing,
// so a headless world needs no drawing at all.
class GameEffects : public ReactionEffects {
public:
    // The game step of this tick: the effects that age with the game (arcs, comet trails)
    // age by it, so they stand still in a pause and slow down in slow motion.
    virtual void game_step(double /*step*/) {}
    virtual void camera(const Pivot& /*camera_pivot*/) {}
    virtual void blur(double /*blend*/) {}
    // The background environment of that name (never empty) at its environment time; a new
    // name or a time that went back means a new instance.
    virtual void environment(std::string_view /*name*/, double /*time*/, double /*alpha*/, const Pivot& /*background*/) {}
    virtual void planet(const PlanetDrawing&) {}
    virtual void marble(const MarbleDrawing&) {}
    virtual void waiting_marble(const WaitingMarbleDrawing&) {}
    virtual void aim_mark(const AimMarkDrawing&) {}
    // The reactions' arcs reach the effects here, with their surface normals.
    virtual void lightning(const LightningDrawing&) {}
    // A marble's launch and travel sound starts when it is made and stops when it lands or
    // goes; its burning (or freezing) loop runs while it is ignited.
    virtual void marble_travel_sound(const MarbleSound& /*marble*/, bool /*on*/) {}
    virtual void marble_ignited_sound(const MarbleSound& /*marble*/, bool /*on*/) {}
    virtual void marble_launched(const Vec3& /*position*/) {}
    // Drawing effects the world keeps in its own effect lists: each answer is drawn every
    // tick with its age (game time, or real time for the flares of a marble in flight), so
    // slow motion slows them and a pause stops them; it answers false once it is over. An
    // empty answer makes no effect.
    using EffectDraw = std::function<bool(double age)>;
    // One flare thrown off a burning marble (the world's marble mode sets its look).
    virtual EffectDraw flare(int /*kind*/, const Vec3& /*position*/, MarbleMode /*marble_mode*/, bool /*is_comet*/,
                             bool /*is_eternal*/) {
        return {};
    }
    // The glow a waiting marble gives off, about its position.
    virtual EffectDraw waiting_flare(int /*kind*/, const Vec3& /*position*/) { return {}; }
    // The burst of an exploding marble; only fire and electricity make one.
    virtual EffectDraw explosion(int /*kind*/, ExplosionCause /*cause*/, const Vec3& /*position*/) { return {}; }
    // The trail a marble made in mode info is given at its making, following its head; it
    // ages with the game.
    virtual EffectDraw trail(std::shared_ptr<const TrailHead> /*head*/) { return {}; }
};

// ---- objects ------------------------------------------------------------------------------

// A drawing effect. It answers false from draw when it is over.
struct Particle {
    struct Graphics {
        double time = 0.0;  // age
        bool is_active = true;
    };
    struct Test {
        Graphics particle_graphics;
    } test;
    std::function<bool(double age)> draw;
};

struct Marble {
    struct Options {
        int type = 0;
        std::optional<Vec3> pos{};        // world space
        std::optional<Vec3> local_pos{};  // planet space
        std::optional<Vec3> vel{};
        std::optional<double> speed{};    // a launch speed outwards, used when vel is absent
        MarbleMode mode = MarbleMode::none;
        MarbleOrigin origin = MarbleOrigin::none;
        bool is_comet = false;
        bool is_eternal = false;
        bool is_stationary = false;
        bool is_not_virgin = false;
        bool is_snapshot = false;
    };
    Options parameter;  // the arguments it was made with

    struct Test {
        struct Editor {
            bool is_comet = false;
            Tracked<bool> is_eternal;
            bool is_stationary = false;
            int type = 0;
            bool is_alive = true;
        } editor;
        struct Snapshot {
            bool is_alive = true;
        } snapshot;
        struct Motion {
            Tracked<bool> is_past_airborn{true, true};
            int id = -1;  // ball id
            std::optional<StateChange> new_state;  // this tick's state change from the driver
            int any_fire_count = 0;
            float neighbor_ignition_delay = -1.0f;
            Tracked<std::optional<Vec3>> local_position;
            Tracked<std::optional<Vec3>> position;
            bool is_touching_planet = false;
            Tracked<int> nb_marble_collisions;
            bool is_touching_marble = false;
            bool is_airborn = true;
            Tracked<bool> is_falling;
            Tracked<bool> is_movable{true, true};
            bool is_set_properties = false;
            // A comet bursts out of the marbles around the one that exploded: until it has
            // once been clear of them (or for a moment at most) touching them is not landing.
            double launch_time_left = 0.0;
            // How long a comet in flight has not moved: one that has come to rest on
            // something the contact test misses has landed, or it would hold up the wave.
            double still_time = 0.0;
            std::shared_ptr<Vec3> sound_position = std::make_shared<Vec3>();  // where its sounds play
        } motion;
        struct MarbleGraphics {
            double time = 0.0;
            // Only a marble made in mode info has a trail: it shows while the marble is an
            // active comet in a world whose marble mode is no longer info.
            std::shared_ptr<TrailHead> trail;
            struct ActionTimer {
                Tracked<double> timer;
            } action_timer;
        } marble_graphics;
        struct Logic {
            struct Type {
                Tracked<bool> is_comet;
                MarbleOrigin origin = MarbleOrigin::none;
                Tracked<std::optional<bool>> is_virgin;  // empty: a new marble
                int previous_id = 0;
                Tracked<int> id;
                double id_change_ratio = 0.0;
            } type;
            struct Life {
                double surrounding_heat = 0.0;
                bool is_surrounding_heat_set = false;
                bool is_landed = false;
                bool ignite_in_fire = false;
                Tracked<std::optional<StateChange>> state;
                double ignition_delay = -1.0;
                int heat = 0;
                Tracked<bool> is_ignited;
                Tracked<bool> is_to_be_ignited;
                int fire_level = 0;
                Tracked<bool> is_exploded;
                bool is_dying = false;
                double total_time = infinite_time;
                double time_ignited = 0.0;
                double time_left = infinite_time;
                double base_ratio = 1.0;
                double ratio = 1.0;
                Tracked<bool> is_done;
                bool is_frozen_solid = false;
                bool is_active = true;
                double time_airborn = 0.0;
                bool is_airborn = false;
            } life;
            struct Around {
                double any_fire_time_above_3 = 0.0;
                Tracked<double> ignition_delay{-1.0, -1.0};
            } around;
            std::optional<StateChange> want_new_state;
            int type_id = -1, type_id2 = -1, type_id3 = -1, type_id_delayed = -1;
            int type_ignited = -1, type_ignited_short = -1, type_ignited2 = -1;
        } logic;
        bool is_alive = true;
    } test;
};

// A marble waiting on its sender around the planet, shown before it is launched.
struct PreMarble {
    struct Options {
        int rank = 0;
        int type = 0;
        bool is_comet = false;
        int tempo = 0;
        Vec3 dir{};
    };
    Options parameter;
    struct Test {
        struct Wave {
            bool is_alive = true;
        } wave;
        int rank = 0;
        int type = 0;
        bool is_comet = false;
        Vec3 dir{};
        struct MarbleSender {
            int rank = 0;
            std::optional<double> smooth_rank;
            bool is_next_in_action = false;
            double timer_next_in_action = 0.0;
            Vec3 local_position{};
            Vec3 position{};
            bool is_dying = false;
            double life_ratio = 0.0;
            Tracked<bool> is_do_send;
            bool is_alive = true;
            struct Emitter {
                double timer = 0.0;
                Tracked<long> icount;
            } emitter;
        } marble_sender;
        bool is_alive = true;
    } test;
};

// The direction a waiting marble of the given rank sits in, and the fraction (0 to 1) of
// its move in toward the launch position. The game mode's layout provides it; without one,
// the marbles sit in a ring.
using SenderPosition = std::function<Vec3(double rank, double fraction)>;

struct Planet {
    struct Test {
        struct Control { Vec3 angular_impulse{}; };
        Control mouse_control, pad_control, merge_control, input_control, basic_control, control;
        struct ControlledEffect { Control control; } controlled_effect;
        struct Dynamics {
            Vec3 position{};
            Tracked<std::optional<Pivot>> pivot;
        } camera_planet_dynamics;
        std::string shape_name;
        Tracked<ConcreteShape*> shape;
        Tracked<int> shape_scale_index;
        double mesh_scale = 1.0;
        bool is_shape_installed = false;
    } test;
};

struct Camera {
    struct Test {
        struct Control { Vec3 angular_impulse{}; };
        Control mouse_control, pad_control, merge_control, input_control, basic_control, control;
        struct ControlledEffect { Control control; } controlled_effect;
        struct Dynamics {
            double distance = 18.0;
            Tracked<std::optional<Pivot>> pivot;
            Vec3 position{};
            std::optional<Pivot> orientation;
        } camera_planet_dynamics;
    } test;
};

// The commands of one control stage of the chain that turns input into play.
struct ControlSet {
    bool is_next_marble = false;
    bool is_quick_marble = false;
    bool is_player_alive = false;
    bool is_slow_motion = false;
    bool is_slow = false;
    double slow_motion_ratio = 0.0;
    double slow_motion_blur = 0.0;
};

struct Global {
    std::function<double()> ftime;
    Tracked<std::optional<double>> time;
    Tracked<double> actual_dt;
    KorvelR* resources = nullptr;
    std::shared_ptr<KorvelConfiguration> configuration;
    KorvelControl* game_control = nullptr;
    SessionReports* wave_info = nullptr;
    Tracked<const GameMode*> game_mode;
    std::function<SenderPosition(const std::string&)> sender_positions;
    std::function<double()> texture_detail;

    struct Mouse {
        Tracked<bool> is_returning;
        Tracked<double> x, y;
        Tracked<int> wheel;
        Tracked<bool> is_btn_left, is_btn_right;
        ButtonLatch left_latch, right_latch;
        // Ticks since the game last locked the mouse; the speed clamp ignores the jump of
        // the first ticks after a lock.
        int localreturning_counter = 0;
        double dx = 0.0, dy = 0.0;
    } mouse;

    struct Test {
        bool is_game_over = false;
        bool is_editor_using_gravity = true;  // the planet's pull where no level gravity applies
        std::string mode;
        double global_alpha = 1.0;
        double global_scale = 1.0;
        bool is_editor_mode = false;
        bool is_playing_mode = false;
        double mouse_sensitivity = 0.0;
        bool is_step_mode = false;
        bool is_paused = false;
        std::optional<double> blend_value;

        ControlSet mouse_control, merge_control, input_control, basic_control, control;
        Tracked<bool> merge_slow_motion;  // the merged slow-motion button, for its edges
        struct ControlledEffect {
            bool is_active = false;
            ControlSet control;
        } controlled_effect;
        struct DtHandler {
            double value = 0.0;  // the game step
        } dt_handler;

        struct MarbleSender {
            Tracked<int> nb_premarbles;
            Tracked<bool> is_last_marble_sent;
            double launching_radius = 10.0;
            bool is_sending_new_wave = false;
            double sending_timer = 0.0;
            SenderPosition f_sender_position;
            bool is_keep_colors_alive = false;
            int nb_virgins = 0;
            bool is_can_send = false;
            bool is_sending = false;
            bool is_sent_something = true;
            double timer = 0.0;
        } marble_sender;

        struct DynamicMarbleSender {
            bool is_playing = false;
            bool is_new_snapshot = false;
            double f_period = 4.0, period = 4.0;
            double sending_boost = 0.0, falling_boost = 0.0;
            double comet_delay = 1.0;
            double initial_speed = 0.0;
            std::unique_ptr<KDL_FiberMarbleSender> snapshot_sender;
            std::int64_t nb_snapshot_marbles = 0;
            bool is_wait_sending = false;
            std::unique_ptr<KDL_FiberMarbleSender> wave_sender;
            std::int64_t nb_wave_marbles = 0;
            int next_type = -1;
            MarbleMode next_mode = MarbleMode::none;
            std::int64_t nb_marbles_sent = 0;
            Tracked<bool> is_last_marble_sent;
        } dynamic_marble_sender;

        struct Motion {
            std::unique_ptr<MarbleDynamics> dynamics;
            Vec3 box_last_init_position{};
        } motion;

        struct Logic {
            MarbleMode box_marble_mode = MarbleMode::normal;  // the mode of the last marble made; none: no mode
            Tracked<MarbleMode> marble_mode{MarbleMode::normal, MarbleMode::normal};
            std::int64_t box_count = 0;  // marbles made so far
            Tracked<std::int64_t> count;
            bool is_sending_mode = false;
            double base_ignition_delay = 0.15;
            bool is_reset_marble_mode = false;
            bool is_reset_ignition = true;
            bool is_cannot_change_mode = false;
            std::unique_ptr<ChainReactions> info_lightning_function;
            std::unique_ptr<GroupLightning> lightning_function;
            bool is_any_virgin = false;
            Tracked<bool> info_lightning;
            bool is_need_fire_mode = false;
            Tracked<bool> is_cannot_send;
            Tracked<bool> is_cannot_end;
            bool is_any_airborn = false;
            int nb_marbles_ignited = 0;
            int nb_marbles_frozen_solid = 0;
            int nb_comets = 0;
            KindList type_lst, type_lst_ignited, type_lst_ignited_short, type_lst_ignited2;
            KindList type_lst_on_planet, type_lst_on_planet_strict, type_lst_on_planet_delayed;
            BitSet bitfield_types_on_planet = 0;
            BitSet bitfield_types_on_planet_delayed = 0;
            BitSet bitfield_types_on_planet_or_white = 0;
        } logic;

        struct Snapshot {
            bool is_changing_snapshot = false;
            double time_since_snapshot_change = 0.0;
            std::optional<double> velocity_factor = 1.0;
        } snapshot;
        struct Wave {
            bool is_changing_wave = false;
        } wave;
        struct EnvironmentGraphic {
            double time = 0.0;
            // The environment played: the game mode's, or the plain sky box at low texture
            // detail; it starts again at time 0 when the mode or the sky box switch changes.
            std::string name;
            const GameMode* mode = nullptr;
            bool is_using_skybox = false;
        } environment_graphic;
        struct StatusAnalyser {
            double inv_actual_dt = 1.0;
            Vec3 camera_velocity{};  // the camera's motion, units a second of real time
        } status_analyser;
    } test;
};

// The world record.
struct Korvel {
    // First, so they outlast the objects below: the reactions stop their sounds through
    // them as they go.
    GameEffects* effects = nullptr;
    // What the reactions draw and make heard: the effects, with their flares kept here.
    std::unique_ptr<ReactionEffects> reaction_effects;
    std::vector<std::unique_ptr<Particle>> Particle_;
    std::unique_ptr<korvel::Planet> Planet_;
    std::vector<std::unique_ptr<korvel::Marble>> Marble_;
    std::vector<std::unique_ptr<Particle>> ParticleActualTime;
    std::unique_ptr<korvel::Global> global;
    std::vector<std::unique_ptr<korvel::PreMarble>> PreMarble_;
    std::unique_ptr<korvel::Camera> Camera_;
    std::vector<std::unique_ptr<Particle>> new_Particle;
    std::vector<std::unique_ptr<korvel::Marble>> new_Marble;
    std::vector<std::unique_ptr<Particle>> new_ParticleActualTime;
    std::vector<std::unique_ptr<korvel::PreMarble>> new_PreMarble;

    GameInput* input = nullptr;
    Random random{};  // the group arcs' choice; seeded per world so a replay is the same
};

// What a world is made with. Every reference must outlive the world.
struct KorvelOptions {
    KorvelR* resources = nullptr;
    std::shared_ptr<KorvelConfiguration> configuration{};
    KorvelControl* game_control = nullptr;  // required
    GameInput* input = nullptr;             // required
    GameEffects* effects = nullptr;         // absent: nothing is drawn or heard
    std::function<double()> time{};         // required: the game time in seconds
    // The sender layout of the game mode, by its name; absent: a ring.
    std::function<SenderPosition(const std::string&)> sender_positions{};
    // The texture detail option (0.5 and below plays the plain sky box); absent: 1.0.
    std::function<double()> texture_detail{};
};

// Makes a world. Throws korvel::Error when a required reference is missing.
std::unique_ptr<Korvel> Korvel_new(const KorvelOptions& options);
// One tick (tick.cpp).
void Korvel_update(Korvel& world);
// Destroys every physics ball, stops every marble sound and releases the mouse. The world
// must not be ticked afterwards.
void Korvel_destroy(Korvel& world);

// Makes a marble and its physics ball and queues it on new_Marble. When the physics
// refuses the ball (no shape, no free slot) no marble is made and nothing is reported:
// answers null.
Marble* Korvel_Marble_create(Korvel& world, const Marble::Options& options);
PreMarble* Korvel_PreMarble_create(Korvel& world, const PreMarble::Options& options);
Particle* Korvel_Particle_create(Korvel& world, std::function<bool(double)> draw);
Particle* Korvel_ParticleActualTime_create(Korvel& world, std::function<bool(double)> draw);

// The explosion of a reaction: its effect, then the comet the action asks for.
void make_explosion(Korvel& world, ExplosionAction action, const Vec3& position, double speed, int kind);

// Keeps a drawing effect in the world's lists: aged by the real frame time when real_time,
// else by the game step. Nothing for an empty procedure.
void emit_effect(Korvel& world, GameEffects::EffectDraw draw, bool real_time);

void remove_finished_effects(Korvel& world);
void remove_finished_real_time_effects(Korvel& world);
void remove_dead_waiting_marbles(Korvel& world);
void remove_dead_marbles(Korvel& world, bool all);
void release_returned_mouse(Korvel& world);

// The unit normal of the planet's surface below a world position, from the ray cast along
// the fall (the mean of the faces it meets, so an edge of a cube leans both ways); the
// outward direction when the cast meets nothing.
Vec3 Korvel_Marble_Normal_Up(const MarbleDynamics& dynamics, const Vec3& position);

// What the sounds of marble m need, with the mode they go by.
MarbleSound marble_sound(const Korvel& world, const Marble& m, MarbleMode mode);

// The planet pivot of the current tick (identity before the first).
Pivot planet_pivot(const Korvel& world);
Pivot camera_pivot(const Korvel& world);

}  // namespace korvel
