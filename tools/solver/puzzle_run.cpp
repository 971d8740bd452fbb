/*
 * Builds one game world around a scripted input and moves it on in fixed steps. The constructor
 * looks the mode up by name, copies the set-up and hands the world pointers to the run's own
 * control, input and resources, plus a callback that reads the run's clock. tick() then sets the
 * session flags and the mouse state, advances the clock and updates the world, in that order. The
 * const queries read the marble lists and signals the last update left, so their answers change
 * between ticks and not within one.
 */
#include "puzzle_run.hpp"

#include "data/catalogue/catalogue.hpp"
#include "foundation/error.hpp"
#include "game/marbles/draw_marbles.hpp"

namespace korvel {

GameModeRegistry& puzzle_registry() {
    // Built on first use and not deleted, so the GameMode pointers that runs keep remain valid
    // even while other statics are destroyed at exit.
    static GameModeRegistry* r = [] {
        auto* registry = new GameModeRegistry;
        register_catalogue(*registry);
        return registry;
    }();
    return *r;
}

const KorvelConfigurationsTable& puzzle_configurations() {
    static const KorvelConfigurationsTable table = builtin_configurations();
    return table;
}

namespace {

double launching_radius(const GameMode* mode) {
    return mode && mode->wave_launching_radius ? *mode->wave_launching_radius : 16.0;
}

// The layouts of the waiting marbles, as the game widget names them.
std::function<SenderPosition(const std::string&)> sender_positions(const GameMode* mode) {
    // The mode pointer is held until a layout is asked for, but the function returned has its own
    // copy of the radius. A name that matches neither layout gives an empty function.
    return [mode](const std::string& name) -> SenderPosition {
        const double radius = launching_radius(mode);
        if (name == "Korvel-enigma-sender-position")
            return [radius](double rank, double t) { return Korvel_enigma_sender_position(rank, t, radius); };
        if (name == "Korvel-stategy-mode-sender-position")
            return [radius](double rank, double) { return Korvel_strategy_mode_sender_position(rank, radius); };
        return {};
    };
}

}  // namespace

Vec3 enigma_launch_position() {
    // The marble in action (rank 1) after its move in, seen from the camera at 18 units.
    const Vec3 local = Korvel_enigma_sender_position(1.0, 1.0, 16.0);
    return transform(make_pivot(Vec3{0.0, 0.0, 18.0}), local);
}

// The lambda runs before the other constructor starts, so an unknown name throws before a world is
// built. Being in one of the two tables is enough to pass.
PuzzleRun::PuzzleRun(const std::string& name) : PuzzleRun(name, [&name] {
    if (!puzzle_registry().get(name) && !puzzle_configurations().find(name))
        throw Error(name + ": no game mode and no set-up of that name");
    KorvelConfiguration c;
    puzzle_configurations().load_config(c, name);
    return c;
}()) {}

PuzzleRun::PuzzleRun(const std::string& name, const KorvelConfiguration& configuration, GameEffects* effects)
    : resources_(make_theKorvelResources(nullptr)) {
    const GameMode* mode = puzzle_registry().get(name);
    configuration_ = std::make_shared<KorvelConfiguration>(configuration);
    // The world keeps addresses of members and the callback captures this, so a run has to stay
    // where it was built. That is why copying is deleted.
    world_ = Korvel_new({.resources = &resources_,
                         .configuration = configuration_,
                         .game_control = &control_,
                         .input = &input_,
                         .effects = effects,
                         .time = [this] { return now_; },
                         .sender_positions = sender_positions(mode)});
    KorvelWaveInfo& info = *control_.wave_info;
    info.set_game_mode(mode);
    control_.game_mode = mode;
    control_.mode = "playing";
}

// Destroyed here, while the control, input and resources that the world points to still exist.
PuzzleRun::~PuzzleRun() { Korvel_destroy(*world_); }

void PuzzleRun::tick(double dx, double dy, bool send) {
    KorvelWaveInfo& info = *control_.wave_info;
    // The snapshot first, the wave a tick later, as the session starts them.
    if (ticks_ == 0) {
        info.send(SessionAction::wave_prestart);
        control_.is_reload_snapshot = true;
    }
    // Tested for tick 1 exactly: if the wave is held at that tick, no later tick starts it.
    if (ticks_ == 1 && !is_wave_held_) {
        info.send(SessionAction::wave_start);
        control_.is_start_wave = true;
    }
    // True for ticks 0 to 125, which is 126 steps of 1/60 s, or 2.1 s.
    control_.is_doing_effect = ticks_ < opening_ticks;
    input_.state.x = dx;
    input_.state.y = dy;
    input_.state.right = send;
    // Moved before the update, so the first update already reads 1/60 and not 0.
    now_ += step;
    Korvel_update(*world_);
    control_.clear_msg();
    ++ticks_;
}

bool PuzzleRun::flag(const char* name) const { return control_.wave_info->get_signal<bool>(name)->get(); }

bool PuzzleRun::is_quiet() const {
    const auto& lg = world_->global->test.logic;
    return !lg.is_any_airborn && !lg.is_cannot_send.now && !lg.is_cannot_end.now &&
           world_->global->test.marble_sender.nb_virgins == 0;
}

bool PuzzleRun::can_send() const {
    return ticks_ >= opening_ticks && nb_waiting() > 0 && world_->global->test.marble_sender.is_can_send;
}

// A planet is also empty before its snapshot arrives, so the first two ticks never count as
// solved. Marbles still queued in new_Marble count as left.
bool PuzzleRun::is_solved() const { return ticks_ > 2 && world_->Marble_.empty() && world_->new_Marble.empty(); }

bool PuzzleRun::is_over() const { return is_solved() || (nb_waiting() == 0 && is_quiet()); }

int PuzzleRun::nb_waiting() const {
    int n = 0;
    for (const auto& p : world_->PreMarble_)
        if (p->test.is_alive && !p->test.marble_sender.is_dying) ++n;
    return n + int(world_->new_PreMarble.size());
}

int PuzzleRun::nb_marbles() const { return int(world_->Marble_.size()); }

double PuzzleRun::game_time() const {
    return control_.wave_info->get_signal<double>("gameTime")->get();
}

std::vector<PuzzleRun::MarbleAt> PuzzleRun::marbles() const {
    std::vector<MarbleAt> out;
    for (const auto& m : world_->Marble_) {
        const auto& lp = m->test.motion.local_position.now;
        // Marbles without a position yet are left out, so the list can be shorter than
        // nb_marbles().
        if (!lp) continue;
        out.push_back({m->test.logic.type.id.now, *lp, m->test.editor.is_stationary});
    }
    return out;
}

// The namespace is spelled out because the plain name would find this member, which takes no
// argument.
Pivot PuzzleRun::planet_pivot() const { return korvel::planet_pivot(*world_); }

int PuzzleRun::next_kind() const {
    for (const auto& p : world_->PreMarble_)
        if (p->test.is_alive && p->test.marble_sender.is_next_in_action) return p->test.type;
    return -1;
}

}  // namespace korvel
