/*
 * Derives the live statistics of a session, from clocks, counts and reaction sequences to energy,
 * score, rank and end conditions, out of reports from the game world. State holds the signals and
 * events, and wire() joins them with listeners, so one report sent through a public method runs
 * down a chain of derived values. Several listeners often share a source, and the order of writes
 * within a tick matters. register_names() gives the signals string names, through which outside
 * code finds them, reads and writes them as Value, or saves and restores them.
 */
#include "game/session/wave_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "foundation/bits.hpp"
#include "modes/game_mode.hpp"

namespace korvel {

using i64 = std::int64_t;

namespace {

// Goes through set(), so listeners learn of the new value. T is deduced from both arguments, which
// is why calls with a plain literal spell out add<i64>.
template <class T>
void add(Signal<T>& s, T d) {
    s.set(s.get() + d);
}

// Fires e once each time s rises above threshold; falling back to it or below re-arms.
void fire_on_crossing(Signal<double>& s, double threshold, Event<>& e) {
    // Starts from the current value, so a signal already above the threshold must first fall back
    // before it can fire. The flag is shared so that it lasts from one call to the next.
    auto above = std::make_shared<bool>(s.get() > threshold);
    s.listen([above, threshold, &e](const double& v) {
        bool now = v > threshold;
        // With threshold 10.0, the values 9.9, 10.0, 10.1, 10.2 fire once, at 10.1: reaching the
        // threshold is not yet crossing it.
        bool rose = now && !*above;
        *above = now;
        if (rose) e.send();
    });
}

// Fires e each time s turns from true to false (falling) or false to true (rising).
void fire_on_edge(Signal<bool>& s, bool rising, Event<>& e) {
    // No previous value is kept: a notification that carries the wanted value counts as the edge.
    s.listen([rising, &e](const bool& v) {
        if (v == rising) e.send();
    });
}

i64 count_if_kind(const KindList& l, bool (*pred)(int)) {
    return i64(std::count_if(l.begin(), l.end(), pred));
}

// Duplicates collapse, so kinds 0, 2, 2 give 0b101. Kinds outside 0 to 63 have no bit and are
// skipped.
BitSet kinds_bitfield(const KindList& l) {
    BitSet b = 0;
    for (int k : l)
        if (k >= 0 && k < 64) b = bit_set(b, k);
    return b;
}

}  // namespace

std::string_view to_string(SeqAction a) {
    switch (a) {
        case SeqAction::no_action: return "no-action";
        case SeqAction::minor_action: return "minor-action";
        case SeqAction::major_action: return "major-action";
    }
    return "no-action";
}

// These names are also the stored form of a timer warning, so renaming one makes values saved
// under the old name unreadable. none is the exception: it is stored as false.
std::string_view to_string(TimerLow t) {
    switch (t) {
        case TimerLow::none: return "none";
        case TimerLow::getting_low: return "getting-low";
        case TimerLow::low: return "low";
        case TimerLow::really_low: return "really-low";
    }
    return "none";
}

// ---- The signals -------------------------------------------------------------------------

// Every signal lives in this one block. Consumers receive shared pointers that alias it, so
// a signal held by the HUD keeps the whole table (and every listener's State*) alive.
struct KorvelWaveInfo::State {
    // Session events.
    Signal<const GameMode*> game_mode{nullptr};
    // init_game follows prestart_wave in the same request and is what triggers reset_wave().
    Event<> init_game, start_wave, prestart_wave, end_wave, end_game;
    Event<SessionAction> send;
    // Phase flags.
    Signal<bool> playing{false}, preplaying{false}, showing_awards{false};
    // Commands.
    Signal<bool> slow_motion{false}, quick_drop{false};
    Event<> slow_motion_start, quick_drop_start;
    Signal<bool> sending_lock{false};
    // Tick inputs.
    Event<double> update_dt, update_actual_dt;
    // Sent last in a tick with the whole report, when the signals fed from it are already up to
    // date.
    Event<TickReport> update_state;
    Signal<KindList> marbles_on_planet, marbles_any;
    // Clocks.
    Signal<double> time_since_start{0.0};  // game time since the wave started
    Signal<bool> game_running{false}, timer_running{false};
    Signal<i64> nb_snapshot_marbles{0}, nb_wave_marbles{0}, nb_marbles_sent{0};
    // time adds up dt while game_time and game_time_world add up the actual dt. Only the first two
    // return to zero with a new wave.
    Signal<double> time{0.0}, game_time{0.0}, game_time_world{0.0};
    // Time limit.
    Signal<std::optional<double>> timeout{std::nullopt};
    Signal<TextRef> wave_title{TextRef::literal("Wave ?")};
    Signal<std::string> mode{std::string()};
    Signal<std::vector<std::string>> info_messages;
    // Seconds left under a time limit, else seconds elapsed; read it together with timeout.
    Signal<double> count_down{0.0};
    Signal<TimerLow> timer_low{TimerLow::none};
    // Sending state.
    Signal<bool> last_marble_sent{false};
    Signal<i64> nb_marbles_burning{0};
    // cannot_send_while_playing marks the reaction sequences: its rise starts one and its fall
    // finishes it.
    Signal<bool> cannot_send{false}, cannot_end{false}, cannot_send_while_playing{false};
    // Camera.
    Signal<Pivot> camera_pivot{pivot_identity};
    Signal<Vec3> camera_velocity, planet_angular_impulse;
    // HUD messages.
    Signal<bool> hud_showing_message{false};
    Event<> hud_showing_message_start, hud_showing_message_stop;
    Signal<double> hud_showing_message_time{0.0};
    Event<> hud_showing_message_for_too_long;
    // Waiting for the player.
    Signal<double> info_time_waiting{0.0};
    Event<> info_waiting_for_player, info_not_waiting_anymore;
    // Player activity.
    Signal<bool> player_alive{false};
    Signal<double> time_player_silent{0.0};
    Event<> player_not_silent, player_silent_short, player_silent_long;
    // The per-tick report.
    Event<TickReport> update;
    // Marble events.
    Event<MarbleSentReport> origin_marble_sent;
    // Tells whether the latest marble sent by the wave was one the player pays for.
    Signal<bool> counting_origin_marble{false};
    Event<MarbleSentReport> fire_marble_sent, marble_sent;
    Event<MarbleReport> fire_marble_landed, marble_landed;
    Event<ExplosionReport> fire_marble_explode, white_marble_explode, black_marble_explode;
    // Holds (1, 1, 1) until the first explosion that counts.
    Signal<Vec3> last_explosion_position{Vec3(1.0, 1.0, 1.0)};
    Event<ExplosionReport> marble_explode;
    Event<MarbleReport> fire_marble_ignited, marble_ignited;
    Event<StateChangeReport> marble_popped;
    Event<PoppingReport> marble_popping;
    Event<StateChangeReport> marble_target_popped;
    Event<> marble_cleared;
    Event<StateChangeReport> marble_change_state;
    // Counts.
    Signal<i64> nb_sent{0}, nb_incoming{0}, nb_required{0}, nb_comet_landed{0}, nb_comet_sent{0}, nb_airborn_fire{0};
    // Bit k is set while a marble of kind k lies on the planet. The signal is a signed integer so
    // that it has a stored form.
    Signal<i64> types_bitfield{0};
    Event<int> marble_type_cleared;
    Signal<i64> nb_marbles_left_any{0}, nb_marbles_left{0};
    // Infinity stands for no marble sent yet. The time added each tick leaves it infinite until
    // the first marble sets it to zero.
    Signal<double> time_last_marble_sent{std::numeric_limits<double>::infinity()};
    Signal<bool> doing_effect{false};
    // Wave and session statistics.
    Event<> seq_restart, seq_reset;
    // Totals of the current wave, zeroed by reset_wave().
    Signal<i64> nb_sent_wave{0}, nb_popped{0}, nb_targets_popped{0}, nb_ignited{0}, nb_cleared{0}, nb_explosions{0};
    // Totals of the session; a new wave leaves them standing.
    Signal<i64> nb_sent_world{0}, nb_cleared_world{0}, nb_explosions_world{0};
    // Reaction sequences.
    Signal<i64> seq_nb_popped{0}, seq_nb_targets_popped{0}, seq_nb_ignited{0}, seq_nb_cleared{0}, seq_nb_explosions{0},
        seq_nb_white_explosions{0}, seq_nb_black_explosions{0};
    Signal<i64> max_seq_nb_cleared{0}, max_seq_nb_explosions{0}, max_seq_nb_cleared_world{0},
        max_seq_nb_explosions_world{0};
    // Kinds other than black and white that left the planet during the sequence, latest first. A
    // kind that came back and left again is listed twice.
    Signal<KindList> seq_basic_types_cleared;
    // Counts such departures over the whole wave, not just one sequence.
    Signal<i64> nb_basic_types_cleared{0};
    Signal<bool> seq_white_cleared{false}, seq_black_cleared{false};
    Event<ExplosionReport> seq_first_explosion;
    Event<> seq_first_target_popped, seq_first_popped;
    // Explosions plus ignitions of the current sequence.
    Signal<i64> seq_energized{0};
    Event<> seq_start, seq_beyond_done;
    Event<SeqAction> seq_done;
    // Words and the end of sequences.
    Event<> word_done;
    // The first is raised by check_closing() when no finished sequence waits and none is under
    // way; the second also requires that the world does not forbid ending.
    Signal<bool> seq_awards_safe_to_end{false}, safe_to_end{false};
    Event<SeqAction> seq_awards_done;
    // Energy and comets.
    Signal<double> energy_max{12.0};
    // May fall below zero, since paying for a marble has no lower bound; only energy_ratio is held
    // between 0 and 1.
    Signal<double> energy{12.0};
    Signal<std::optional<i64>> airborn_level{std::nullopt};
    Signal<double> energy_ratio{1.0};
    Signal<bool> cant_generate_comet{false};
    // 52 is the speed with at most one fire marble in the air, 40 x 1.3.
    Signal<double> generated_comet_speed{52.0};
    // Score.
    Signal<Words> words;
    Event<i64> add_points;
    Signal<i64> wave_score{0}, score{0};
    // End conditions.
    Signal<bool> time_out{false}, energy_out{false}, marbles_out{false}, marbles_cleared{false}, game_over{false},
        puzzle_over{false}, can_show_info{false};
    // Rank and emblems.
    Signal<std::optional<i64>> rank_won{std::nullopt};
    // The BitSet of ranks reached, kept as a signed integer so that it can be stored; bit r
    // belongs to rank r.
    Signal<i64> bf_emblem_won{0};
    // Other.
    Signal<bool> can_test_fps{false};
    Event<ContactReport> planet_collision, marble_collision;
    Event<TakeoffReport> marble_takeoff;
    Event<ApexReport> marble_apex;
    Signal<bool> paused{false};
    Event<> will_be_done_soon, done;
    // nb_marbles_signal counts marbles on the planet that are neither white nor black. The old
    // values are needed to notice when the last one goes.
    Signal<i64> nb_marbles_signal{0}, nb_white_marbles_left{0};
    Event<> clear_white_marbles, clear_event;
    Signal<AwardList> awards;

    // The maximum the energy refills to; follows gameEnergy-max.
    double energy_box = 12.0;
    // The cells that decide when a finished sequence may be closed.
    struct {
        // Mirrors game_running.
        bool running = false;
        // The outcome of a sequence that has finished but is not yet closed; empty when nothing
        // waits.
        std::optional<SeqAction> pending;
        // Mirrors sending_lock, so a holder of that lock can delay the closing.
        bool locked = false;
        // True from seq_start until seq_beyond_done.
        bool in_sequence = false;
    } closing;

    // ---- The name table ----
    struct Entry {
        // The exact Signal or Event type behind the void pointer, compared by lookup() before the
        // pointer is handed out.
        std::type_index type;
        void* object;  // a member of this State; handed out aliasing the State's owner
        // The three functions are filled together, for signals whose type has a stored form. For
        // events, pivots and the game mode they stay empty, and callers must test for that.
        std::function<Value()> get;
        std::function<void(const Value&)> set;
        std::function<bool(const Value&)> accepts;
    };
    std::unordered_map<std::string, Entry> table;
    // Names in the order of their first registration, each once; the hash table itself has no
    // useful order.
    std::vector<std::string> order;

    void wire();
    void register_names();
    void reset_wave();
    void check_closing();
    void recompute_rank();
    ChainMeasures measures() const;
    AwardList chain_awards() const;
    void do_update(const TickReport& r);

    template <class T>
    void reg(const std::string& name, Signal<T>& s);
    template <class... A>
    void reg(const std::string& name, Event<A...>& e);
};

// ---- Behaviour ---------------------------------------------------------------------------

void KorvelWaveInfo::State::reset_wave() {
    // A sequence of the wave before is not closed into this one.
    closing.pending.reset();
    // Clocks, counts and flags of the wave, in the order their signals were made.
    nb_snapshot_marbles.set(0);
    nb_wave_marbles.set(0);
    nb_marbles_sent.set(0);
    time.set(0.0);
    game_time.set(0.0);
    last_marble_sent.set(false);
    nb_marbles_burning.set(0);
    time_player_silent.set(0.0);
    nb_sent.set(0);
    nb_comet_landed.set(0);
    nb_comet_sent.set(0);
    // Zeroes the sequence counters and cleared flags without announcing seq_restart, which is kept
    // for a sequence that was closed.
    seq_reset.send();
    nb_sent_wave.set(0);
    nb_popped.set(0);
    nb_targets_popped.set(0);
    nb_ignited.set(0);
    nb_cleared.set(0);
    nb_explosions.set(0);
    max_seq_nb_cleared.set(0);
    max_seq_nb_explosions.set(0);
    nb_basic_types_cleared.set(0);
    // Only the wave's own points go; score, the session's total, stands.
    wave_score.set(0);
    // energy_out is otherwise judged only when a sequence finishes, so without this line a wave
    // lost for lack of energy would leave game_over raised into the next one.
    energy_out.set(false);
    marbles_out.set(false);
}

// Called after each change to one of the closing cells. A finished sequence is closed at the first
// call that finds the game running, no lock held and no sequence under way, so it can wait here
// through a pause for awards.
void KorvelWaveInfo::State::check_closing() {
    auto& c = closing;
    if (c.running && !c.locked && !c.in_sequence) {
        if (c.pending) {
            SeqAction a = *c.pending;
            // Emptied before the event goes out, so a listener that leads back here finds nothing
            // pending and the sequence is not closed twice.
            c.pending.reset();
            // Announced while the sequence's counters still stand, so listeners can read them;
            // seq_restart below wipes them.
            seq_awards_done.send(a);
            seq_awards_safe_to_end.set(true);
            seq_restart.send();
        } else {
            // Nothing is waiting, as at the start of a wave before the first reaction.
            seq_awards_safe_to_end.set(true);
        }
    } else {
        // A pending action is kept, not dropped: it is closed once the conditions hold again.
        seq_awards_safe_to_end.set(false);
    }
}

void KorvelWaveInfo::State::recompute_rank() {
    const GameMode* m = game_mode.get();
    std::span<const i64> thresholds;
    // Without a mode, or with a mode that has no thresholds, the span stays empty and the rank
    // comes out as 0.
    if (m && m->lst_next_level_score) thresholds = *m->lst_next_level_score;
    rank_won.set(KorvelEmblem::get_ranking(score.get(), BitSet(bf_emblem_won.get()), thresholds));
}

// The axes of the awards, measured from the statistics of the sequence just finished.
ChainMeasures KorvelWaveInfo::State::measures() const {
    ChainMeasures m;
    // Read at the moment of measuring, unlike the two flags below, which remember a departure from
    // earlier in the sequence.
    m.is_planet_cleared = marbles_on_planet.get().empty();
    m.is_black_cleared = seq_black_cleared.get();
    m.is_white_cleared = seq_white_cleared.get();
    // Actual time since the wave's timer began to run, not scaled game time.
    m.wave_time = game_time.get();
    m.nb_required = nb_sent_wave.get();  // the marbles the player paid for
    m.seq_nb_explosions = seq_nb_explosions.get();
    m.seq_nb_cleared = seq_nb_cleared.get();
    // The number of departures in the list, so a kind that left twice counts twice.
    m.seq_nb_extinctions = i64(seq_basic_types_cleared.get().size());
    return m;
}

// A sequence cut short because the wave stopped being played (a restart, a retry, the end)
// earns nothing: only a chain the player played out is measured.
AwardList KorvelWaveInfo::State::chain_awards() const { return playing.get() ? award_chain(measures()) : AwardList{}; }

// Feeds one tick into the signals. The plain values are written first and the clocks advance
// afterwards, so the clock listeners see this tick's marbles and flags rather than the last
// tick's.
void KorvelWaveInfo::State::do_update(const TickReport& r) {
    // Must come before cannot_send. Kinds that vanish in this tick are credited to the sequence
    // here; were cannot_send to fall first, the sequence would be measured without them.
    marbles_on_planet.set(r.marbles_on_planet);
    marbles_any.set(r.marbles_any);
    nb_snapshot_marbles.set(r.nb_snapshot_marbles);
    nb_wave_marbles.set(r.nb_wave_marbles);
    nb_marbles_sent.set(r.nb_marbles_sent);
    last_marble_sent.set(r.is_last_marble_sent);
    nb_marbles_burning.set(r.nb_marbles_ignited);
    // While the wave is played, a change here starts or finishes a reaction sequence, with its
    // awards and energy check.
    cannot_send.set(r.is_cannot_send);
    cannot_end.set(r.is_cannot_end);
    sending_lock.set(r.is_sending_lock);
    player_alive.set(r.is_player_alive);
    slow_motion.set(r.is_slow_motion);
    quick_drop.set(r.is_quick_drop);
    camera_pivot.set(r.camera_pivot);
    camera_velocity.set(r.camera_velocity);
    planet_angular_impulse.set(r.planet_angular_impulse);
    // The simulation's own step, then the actual time below; the two clocks run apart whenever the
    // world reports different values for them.
    update_dt.send(r.dt);
    update_actual_dt.send(r.actual_dt);
    update_state.send(r);
}

// Connects the signals once, at construction. Derived values share a pattern: a small function
// recomputes the result from its inputs, and it is attached to each input, so whichever one
// changes, the result follows.
void KorvelWaveInfo::State::wire() {
    // A plain pointer suffices because the listeners live inside signals that are members of this
    // State. Capturing a shared pointer instead would form a cycle and the State would never be
    // freed.
    State* s = this;

    // Session events and phase flags.
    send.listen([s](const SessionAction& a) {
        switch (a) {
            case SessionAction::wave_prestart:
                // Sent before init_game on purpose. It takes playing down, which may finish a
                // sequence still under way; reset_wave(), run by init_game, then discards that
                // outcome and zeroes the counters.
                s->prestart_wave.send();
                s->init_game.send();
                break;
            case SessionAction::wave_start: s->start_wave.send(); break;
            case SessionAction::wave_end: s->end_wave.send(); break;
            case SessionAction::game_end: s->end_game.send(); break;
        }
    });
    // Together these six listeners give three phases: prestart sets preplaying alone, start sets
    // playing alone, and end clears both.
    prestart_wave.listen([s] { s->playing.set(false); });
    start_wave.listen([s] { s->playing.set(true); });
    end_wave.listen([s] { s->playing.set(false); });
    prestart_wave.listen([s] { s->preplaying.set(true); });
    start_wave.listen([s] { s->preplaying.set(false); });
    end_wave.listen([s] { s->preplaying.set(false); });
    fire_on_edge(slow_motion, true, slow_motion_start);
    fire_on_edge(quick_drop, true, quick_drop_start);

    // The game mode's settings.
    game_mode.listen([s](const GameMode* const& m) {
        // With no mode, or for a setting the mode leaves out, defaults apply: no time limit, the
        // title "Wave ?", a maximum energy of 12 and no limit on comets.
        s->timeout.set(m ? m->timeout : std::nullopt);
        s->wave_title.set(m && m->wave_title ? *m->wave_title : TextRef::literal("Wave ?"));
        s->mode.set(m && m->mode ? *m->mode : std::string());
        s->info_messages.set(m ? m->info_messages : std::vector<std::string>{});
        s->energy_max.set(m && m->energy_max ? *m->energy_max : 12.0);
        s->airborn_level.set(m && m->airborn_level ? std::optional<i64>(*m->airborn_level) : std::nullopt);
    });

    // Clocks. The game counts as running 2.0 s of game time after the wave starts; the wave
    // clock is real time, counted only while the game runs and marbles lie on the planet.
    update_dt.listen([s](const double& dt) { add(s->time_since_start, dt); });
    // Restarts the delay, so the game does not count as running in the first seconds of each wave.
    start_wave.listen([s] { s->time_since_start.set(0.0); });
    auto running = [s] {
        // The comparison is strict: at exactly 2.0 the game is not yet running. Showing awards
        // stops the game clock without ending the wave.
        s->game_running.set(s->playing.get() && !s->showing_awards.get() && s->time_since_start.get() > 2.0);
    };
    playing.listen([running](const bool&) { running(); });
    showing_awards.listen([running](const bool&) { running(); });
    time_since_start.listen([running](const double&) { running(); });
    // An empty planet stops the timer even while the game runs, so waiting for the first marbles
    // costs the player no time.
    auto timer = [s] { s->timer_running.set(s->game_running.get() && !s->marbles_on_planet.get().empty()); };
    game_running.listen([timer](const bool&) { timer(); });
    marbles_on_planet.listen([timer](const KindList&) { timer(); });
    // Same condition as for the clocks below, but with the scaled step, so time and game_time can
    // drift apart.
    update_dt.listen([s](const double& dt) {
        if (s->timer_running.get()) add(s->time, dt);
    });
    update_actual_dt.listen([s](const double& dt) {
        if (!s->timer_running.get()) return;
        add(s->game_time, dt);
        add(s->game_time_world, dt);
    });

    // Time limit: the count-down shows whole seconds left, or the elapsed time when the
    // wave is not timed.
    auto count_down = [s] {
        // The limit is measured against game_time, the actual time played.
        const auto& t = s->timeout.get();
        double gt = s->game_time.get();
        // With a limit of 120 and 30.7 seconds played this gives 120 - 30 = 90. Rounding the
        // elapsed time down means that the last second is shown in full and 0 appears only at 120.
        s->count_down.set(t ? std::max(0.0, *t - std::floor(gt)) : gt);
        TimerLow low = TimerLow::none;
        if (t) {
            double cd = s->count_down.get();
            // Tested from the smallest bound up, so the first match is the most urgent: 59 is
            // really_low, 60 is low, 120 is getting_low and 180 gives no warning.
            low = cd < 60 ? TimerLow::really_low : cd < 120 ? TimerLow::low : cd < 180 ? TimerLow::getting_low : TimerLow::none;
        }
        s->timer_low.set(low);
        // The test for a limit is needed because an untimed wave counts up from 0 and would
        // otherwise be out of time at its start.
        s->time_out.set(t.has_value() && s->count_down.get() <= 0.0);
    };
    timeout.listen([count_down](const std::optional<double>&) { count_down(); });
    game_time.listen([count_down](const double&) { count_down(); });

    // Sending state.
    auto while_playing = [s] { s->cannot_send_while_playing.set(s->cannot_send.get() && s->playing.get()); };
    cannot_send.listen([while_playing](const bool&) { while_playing(); });
    playing.listen([while_playing](const bool&) { while_playing(); });

    // HUD messages.
    fire_on_edge(hud_showing_message, true, hud_showing_message_start);
    fire_on_edge(hud_showing_message, false, hud_showing_message_stop);
    // Zeroing the clock also re-arms the ten-second crossing below, so each message can raise its
    // own warning.
    hud_showing_message_stop.listen([s] { s->hud_showing_message_time.set(0.0); });
    // Uses actual time, so slow motion does not stretch the ten seconds.
    update_actual_dt.listen([s](const double& dt) {
        if (s->hud_showing_message.get()) add(s->hud_showing_message_time, dt);
    });
    fire_on_crossing(hud_showing_message_time, 10.0, hud_showing_message_for_too_long);

    // Waiting for the player: how long nothing has burned or reacted.
    update_actual_dt.listen([s](const double& dt) {
        // Outside the running game the clock is frozen, not zeroed; it goes on from the same value
        // later.
        if (!s->game_running.get()) return;
        // cannot_send serves as the sign that a reaction is going on, so waiting starts over after
        // each one.
        if (s->cannot_send.get())
            s->info_time_waiting.set(0.0);
        else
            add(s->info_time_waiting, dt);
    });
    fire_on_crossing(info_time_waiting, 10.0, info_waiting_for_player);
    // Fires at the start of each reaction, whether or not infoWaitingForPlayer was sent before it.
    fire_on_edge(cannot_send, true, info_not_waiting_anymore);

    // Player activity.
    update_actual_dt.listen([s](const double& dt) {
        // Silence is counted only while the game runs, so time spent on awards is not held against
        // the player.
        if (!s->game_running.get()) return;
        if (s->player_alive.get())
            s->time_player_silent.set(0.0);
        else
            add(s->time_player_silent, dt);
    });
    {
        // An active player zeroes the clock again and again; remembering the last value lets only
        // the first zero after a silence count. 4.2 then 0 fires, 0 then 0 does not.
        auto previous = std::make_shared<double>(0.0);
        time_player_silent.listen([s, previous](const double& v) {
            bool broken = v == 0.0 && *previous > 0.0;
            *previous = v;
            if (broken) s->player_not_silent.send();
        });
    }
    // Each threshold has its own flag, so a silence of 35 seconds sends the short event past 10
    // and the long one past 30, once each.
    fire_on_crossing(time_player_silent, 10.0, player_silent_short);
    fire_on_crossing(time_player_silent, 30.0, player_silent_long);

    update.listen([s](const TickReport& r) { s->do_update(r); });

    // Marble events. The marbles the player pays for are the wave's info marbles, black
    // ones excepted.
    marble_sent.listen([s](const MarbleSentReport& r) {
        // Only marbles sent by the wave touch the flag; those from a snapshot or an explosion
        // leave it as the last wave marble set it.
        if (r.origin == MarbleOrigin::wave) {
            if (r.mode == MarbleMode::info && r.kind != Korvel_BlackMarble) {
                // Set before the event goes out, so listeners that read the flag find it already
                // true for this marble.
                s->counting_origin_marble.set(true);
                s->origin_marble_sent.send(r);
            } else {
                s->counting_origin_marble.set(false);
            }
        }
        // Stands outside the test of origin: a fire marble counts as sent wherever it came from.
        if (r.mode == MarbleMode::fire) s->fire_marble_sent.send(r);
    });
    marble_landed.listen([s](const MarbleReport& r) {
        if (r.mode == MarbleMode::fire) s->fire_marble_landed.send(r);
    });
    marble_explode.listen([s](const ExplosionReport& r) {
        // An explosion with another cause ends here: it adds no count, no points and no energized
        // marble, and does not move last_explosion_position.
        if (r.cause != ExplosionCause::fire && r.cause != ExplosionCause::electricity) return;
        s->fire_marble_explode.send(r);
        // White and black explosions are announced in addition to the general event, so they count
        // in both totals.
        if (r.kind == Korvel_WhiteMarble) s->white_marble_explode.send(r);
        if (r.kind == Korvel_BlackMarble) s->black_marble_explode.send(r);
        // Written after the events above, so a listener that needs the place of this explosion
        // takes it from the report.
        s->last_explosion_position.set(r.position);
    });
    marble_ignited.listen([s](const MarbleReport& r) {
        if (r.mode == MarbleMode::fire) s->fire_marble_ignited.send(r);
    });
    marble_change_state.listen([s](const StateChangeReport& r) {
        // The other state changes go no further than marble_change_state itself.
        if (r.state == MarbleState::pop) s->marble_popped.send(r);
        if (r.state == MarbleState::pop_target) s->marble_target_popped.send(r);
    });
    // A marble is cleared by a reaction that pops it or sets it burning away; a comet that
    // burns out, or a marble that merely leaves the planet, clears nothing.
    marble_popped.listen([s](const StateChangeReport&) { s->marble_cleared.send(); });
    // The three sources are separate events, so a marble reported through one of them counts as
    // cleared once.
    marble_target_popped.listen([s](const StateChangeReport&) { s->marble_cleared.send(); });
    // A fire marble that ignites counts here; a marble that ignites in another mode does not.
    fire_marble_ignited.listen([s](const MarbleReport&) { s->marble_cleared.send(); });

    // Counts.
    marble_landed.listen([s](const MarbleReport&) { add<i64>(s->nb_sent, 1); });
    auto incoming = [s] {
        // With 10 snapshot marbles, 20 wave marbles and 13 landed, 17 are still incoming and 3
        // were required.
        i64 snap = s->nb_snapshot_marbles.get(), wave = s->nb_wave_marbles.get(), sent = s->nb_sent.get();
        // The limit matters while the snapshot is still landing: after 4 landings, 10 + 20 - 4 is
        // 26, yet only 20 wave marbles can be incoming.
        s->nb_incoming.set(std::min(snap + wave - sent, wave));
        // Negative until the snapshot has landed: 4 landings out of 10 give -6.
        s->nb_required.set(sent - snap);
    };
    nb_snapshot_marbles.listen([incoming](const i64&) { incoming(); });
    nb_wave_marbles.listen([incoming](const i64&) { incoming(); });
    nb_sent.listen([incoming](const i64&) { incoming(); });
    fire_marble_landed.listen([s](const MarbleReport&) { add<i64>(s->nb_comet_landed, 1); });
    fire_marble_sent.listen([s](const MarbleSentReport&) { add<i64>(s->nb_comet_sent, 1); });
    // Five fire marbles sent and three landed leave two in the air. The comet rules below depend
    // on this figure.
    auto airborne = [s] { s->nb_airborn_fire.set(s->nb_comet_sent.get() - s->nb_comet_landed.get()); };
    nb_comet_landed.listen([airborne](const i64&) { airborne(); });
    nb_comet_sent.listen([airborne](const i64&) { airborne(); });
    {
        // The kinds present at the last report, kept to find those that have since gone.
        auto previous = std::make_shared<BitSet>(0);
        marbles_on_planet.listen([s, previous](const KindList& l) {
            BitSet now = kinds_bitfield(l);
            // Present before and absent now: 0b1011 followed by 0b0010 leaves 0b1001, so kinds 0
            // and 3 are gone. A kind goes only with its last marble.
            BitSet gone = *previous & ~now;
            *previous = now;
            s->types_bitfield.set(i64(now));
            // Kinds that go with a set-up being replaced (a restart, a retry) are not cleared:
            // only those that go while the wave is played are.
            if (s->playing.get()) bitset_for_each([s](int k) { s->marble_type_cleared.send(k); }, gone);
        });
    }
    marbles_any.listen([s](const KindList& l) { s->nb_marbles_left_any.set(i64(l.size())); });
    marbles_on_planet.listen([s](const KindList& l) { s->nb_marbles_left.set(i64(l.size())); });
    marble_sent.listen([s](const MarbleSentReport&) { s->time_last_marble_sent.set(0.0); });
    update_actual_dt.listen([s](const double& dt) { add(s->time_last_marble_sent, dt); });

    // Statistics of the wave and of the session.
    init_game.listen([s] { s->reset_wave(); });
    // Closing a sequence resets its counters through this link, while a new wave sends seq_reset
    // on its own; listeners can thus tell the two apart.
    seq_restart.listen([s] { s->seq_reset.send(); });
    origin_marble_sent.listen([s](const MarbleSentReport&) {
        // The wave and session totals move in step, and only the first is zeroed between waves.
        add<i64>(s->nb_sent_wave, 1);
        add<i64>(s->nb_sent_world, 1);
    });
    marble_popped.listen([s](const StateChangeReport&) { add<i64>(s->nb_popped, 1); });
    marble_target_popped.listen([s](const StateChangeReport&) { add<i64>(s->nb_targets_popped, 1); });
    fire_marble_ignited.listen([s](const MarbleReport&) { add<i64>(s->nb_ignited, 1); });
    marble_cleared.listen([s] {
        add<i64>(s->nb_cleared, 1);
        add<i64>(s->nb_cleared_world, 1);
    });
    // Triggered by explosions of fire or electricity alone, since the others never reach this
    // event.
    fire_marble_explode.listen([s](const ExplosionReport&) {
        add<i64>(s->nb_explosions, 1);
        add<i64>(s->nb_explosions_world, 1);
    });

    // Reaction sequences.
    marble_popped.listen([s](const StateChangeReport&) { add<i64>(s->seq_nb_popped, 1); });
    marble_target_popped.listen([s](const StateChangeReport&) { add<i64>(s->seq_nb_targets_popped, 1); });
    fire_marble_ignited.listen([s](const MarbleReport&) { add<i64>(s->seq_nb_ignited, 1); });
    marble_cleared.listen([s] { add<i64>(s->seq_nb_cleared, 1); });
    fire_marble_explode.listen([s](const ExplosionReport&) { add<i64>(s->seq_nb_explosions, 1); });
    white_marble_explode.listen([s](const ExplosionReport&) { add<i64>(s->seq_nb_white_explosions, 1); });
    black_marble_explode.listen([s](const ExplosionReport&) { add<i64>(s->seq_nb_black_explosions, 1); });
    // Sequence counters, the list of kinds and both flags go back to zero together. The listeners
    // that track maxima take the larger value, so a reset does not lower them.
    seq_reset.listen([s] {
        for (Signal<i64>* c : {&s->seq_nb_popped, &s->seq_nb_targets_popped, &s->seq_nb_ignited, &s->seq_nb_cleared,
                               &s->seq_nb_explosions, &s->seq_nb_white_explosions, &s->seq_nb_black_explosions})
            c->set(0);
        s->seq_basic_types_cleared.set({});
        s->seq_white_cleared.set(false);
        s->seq_black_cleared.set(false);
    });
    // With a maximum of 7, a sequence that clears 5 leaves it at 7 and one that clears 9 raises
    // it.
    seq_nb_cleared.listen([s](const i64& v) { s->max_seq_nb_cleared.set(std::max(s->max_seq_nb_cleared.get(), v)); });
    seq_nb_explosions.listen(
        [s](const i64& v) { s->max_seq_nb_explosions.set(std::max(s->max_seq_nb_explosions.get(), v)); });
    // Fed by the wave's maximum rather than by the sequence, with the same rule, so zeroing the
    // wave's figure leaves the session's record standing.
    max_seq_nb_cleared.listen(
        [s](const i64& v) { s->max_seq_nb_cleared_world.set(std::max(s->max_seq_nb_cleared_world.get(), v)); });
    max_seq_nb_explosions.listen(
        [s](const i64& v) { s->max_seq_nb_explosions_world.set(std::max(s->max_seq_nb_explosions_world.get(), v)); });
    marble_type_cleared.listen([s](const int& k) {
        // White and black only raise a flag, so clearing them adds nothing to the count of
        // extinctions in measures().
        if (k == Korvel_WhiteMarble) {
            s->seq_white_cleared.set(true);
        } else if (k == Korvel_BlackMarble) {
            s->seq_black_cleared.set(true);
        } else {
            // The list is copied, extended and set as a whole, so listeners are given a complete
            // new list.
            KindList l = s->seq_basic_types_cleared.get();
            l.insert(l.begin(), k);
            s->seq_basic_types_cleared.set(std::move(l));
            add<i64>(s->nb_basic_types_cleared, 1);
        }
    });
    fire_marble_explode.listen([s](const ExplosionReport& r) {
        // Needs an ignition earlier in the same sequence. While that holds, each further explosion
        // sends the event again.
        if (s->seq_nb_ignited.get() > 0) s->seq_first_explosion.send(r);
    });
    seq_nb_targets_popped.listen([s](const i64& v) {
        // The counter starts at 0 in each sequence, so the value 1 marks its first target pop.
        if (v == 1) s->seq_first_target_popped.send();
    });
    seq_nb_popped.listen([s](const i64& v) {
        if (v == 1) s->seq_first_popped.send();
    });
    // Recomputed from both counters, so after a reset it returns to 0 with them.
    auto energized = [s] { s->seq_energized.set(s->seq_nb_explosions.get() + s->seq_nb_ignited.get()); };
    seq_nb_explosions.listen([energized](const i64&) { energized(); });
    seq_nb_ignited.listen([energized](const i64&) { energized(); });
    cannot_send_while_playing.listen([s](const bool& v) {
        // Rising, the player can no longer send and a sequence starts. Falling, it is over,
        // whether the reaction died down or the wave stopped being played.
        if (v) {
            s->seq_start.send();
            return;
        }
        i64 n = s->seq_nb_explosions.get();
        // No explosion gives no_action, one gives minor_action, and two or more give major_action.
        s->seq_done.send(n == 0 ? SeqAction::no_action : n == 1 ? SeqAction::minor_action : SeqAction::major_action);
        // A second event, sent after seq_done, keeps the sequence open until the listeners of the
        // first have taken their measures; only then may it be closed and its counters wiped.
        s->seq_beyond_done.send();
    });
    // The finished sequence's awards are kept, the best per axis.
    seq_done.listen([s](const SeqAction&) { s->awards.set(KorvelAward::best(s->awards.get(), s->chain_awards())); });

    // Words and the closing of sequences: a finished sequence is closed (its statistics
    // restart) only while the game runs, the HUD holds no sending lock and no new sequence
    // has begun, so the wave may end only between sequences.
    seq_done.listen([s](const SeqAction&) { s->word_done.send(); });
    // Awards being shown stop the running game, so a sequence that finishes meanwhile stays
    // pending until play resumes.
    game_running.listen([s](const bool& v) {
        s->closing.running = v;
        s->check_closing();
    });
    seq_done.listen([s](const SeqAction& a) {
        // in_sequence is still true at this point, so the call below does not close yet. The
        // closing comes with seq_beyond_done at the earliest.
        s->closing.pending = a;
        s->check_closing();
    });
    // Releasing the lock can be what closes a waiting sequence, so the check runs on both changes.
    sending_lock.listen([s](const bool& v) {
        s->closing.locked = v;
        s->check_closing();
    });
    // Lowers seq_awards_safe_to_end at once. If an earlier action is still pending, the next
    // seq_done overwrites it.
    seq_start.listen([s] {
        s->closing.in_sequence = true;
        s->check_closing();
    });
    seq_beyond_done.listen([s] {
        s->closing.in_sequence = false;
        s->check_closing();
    });
    // The world has its own veto, cannot_end, which may hold even between sequences.
    auto safe = [s] { s->safe_to_end.set(s->seq_awards_safe_to_end.get() && !s->cannot_end.get()); };
    seq_awards_safe_to_end.listen([safe](const bool&) { safe(); });
    cannot_end.listen([safe](const bool&) { safe(); });

    // Energy: each paid-for marble costs one unit, with no lower bound; fires, target pops
    // and every pop after the first of a sequence give one back, up to the maximum.
    auto gain = [s] { s->energy.set(std::min(s->energy.get() + 1.0, s->energy_box)); };
    // Lowering the maximum from 12 to 8 cuts an energy of 10 to 8. Raising it refills nothing;
    // that waits for the next prestart.
    energy_max.listen([s](const double& m) {
        s->energy_box = m;
        s->energy.set(std::min(s->energy.get(), m));
    });
    // A wave begins with full energy, since reset_wave() does not touch this signal.
    prestart_wave.listen([s] { s->energy.set(s->energy_box); });
    fire_marble_ignited.listen([gain](const MarbleReport&) { gain(); });
    marble_target_popped.listen([gain](const StateChangeReport&) { gain(); });
    // Three pops in one sequence give back two units. The counter returning to 0 gives none.
    seq_nb_popped.listen([gain](const i64& n) {
        if (n > 1) gain();
    });
    // From 12 the first marble leaves 11, and from 0 the next leaves -1. Whether the game is lost
    // for it is decided only when a sequence finishes.
    origin_marble_sent.listen([s](const MarbleSentReport&) { s->energy.set(std::min(s->energy.get() - 1.0, s->energy_box)); });
    auto ratio = [s] {
        double m = s->energy_max.get();
        // A maximum of zero or less gives a ratio of 0 instead of a division by zero.
        double r = m > 0.0 ? s->energy.get() / m : 0.0;
        // An energy of -2 out of 12 is shown as 0, so readers can use the ratio directly as the
        // filling of a gauge.
        s->energy_ratio.set(r < 0.0 ? 0.0 : r > 1.0 ? 1.0 : r);
    };
    energy.listen([ratio](const double&) { ratio(); });
    energy_max.listen([ratio](const double&) { ratio(); });

    // Comets: no new comet while as many fire marbles are airborne as the level allows; the
    // more are airborne, the faster the generated ones fly.
    auto comets = [s] {
        const auto& level = s->airborn_level.get();
        i64 airborne = s->nb_airborn_fire.get();
        // A mode without a level never blocks comets. With level 3, the third airborne fire marble
        // blocks them.
        bool cant = level.has_value() && airborne >= *level;
        s->cant_generate_comet.set(cant);
        double k = 1.3;
        if (!cant) {
            // Up to one airborne marble t is 0 and the speed 52. Two give 0.3333 and about 56, and
            // from five on t is held at 1, for 64.
            double t = std::min(1.0, std::max(0.0, double(airborne) - 1.0) * 0.3333);
            k = 1.3 + (1.6 - 1.3) * t;
        }
        // While comets are blocked k keeps its base value, so the signal reads 52 then.
        s->generated_comet_speed.set(40.0 * k);
    };
    airborn_level.listen([comets](const std::optional<i64>&) { comets(); });
    nb_airborn_fire.listen([comets](const i64&) { comets(); });

    // Score: 100 points a fire, 50 a pop, and 1,000 x k for the k-th explosion of a sequence.
    fire_marble_ignited.listen([s](const MarbleReport&) { s->add_points.send(100); });
    marble_popped.listen([s](const StateChangeReport&) { s->add_points.send(50); });
    // Three explosions in a sequence add 1000, 2000 and 3000, 6000 in all. A counter going back to
    // 0 sends 0 points.
    seq_nb_explosions.listen([s](const i64& n) { s->add_points.send(1000 * n); });
    // The one place where both scores grow, so points sent from outside through gameAddPoints
    // count for the wave and the session too.
    add_points.listen([s](const i64& p) {
        add(s->wave_score, p);
        add(s->score, p);
    });

    // End conditions.
    seq_done.listen([s](const SeqAction&) { s->energy_out.set(s->energy.get() <= 0.0); });
    // Raised as soon as the last marble is reported sent, without waiting for it to land.
    last_marble_sent.listen([s](const bool& v) { s->marbles_out.set(v); });
    // Before the wave starts the planet may be empty simply because its marbles are not laid out
    // yet, so that phase is excluded.
    auto cleared = [s] { s->marbles_cleared.set(!s->preplaying.get() && s->marbles_on_planet.get().empty()); };
    preplaying.listen([cleared](const bool&) { cleared(); });
    marbles_on_planet.listen([cleared](const KindList&) { cleared(); });
    auto over = [s] {
        s->game_over.set(s->time_out.get() || s->energy_out.get() || s->marbles_out.get() || s->marbles_cleared.get());
        // Of the four ends only these two count for a puzzle: running out of time or energy does
        // not finish one.
        s->puzzle_over.set(s->marbles_cleared.get() || s->marbles_out.get());
        s->can_show_info.set(s->playing.get() && !s->game_over.get());
    };
    // playing is in the list for can_show_info, which also falls when the wave stops.
    for (Signal<bool>* b : {&time_out, &energy_out, &marbles_out, &marbles_cleared, &playing})
        b->listen([over](const bool&) { over(); });

    // Rank ratchet: the rank reached opens its emblem bit, which may open the next rank.
    score.listen([s](const i64&) { s->recompute_rank(); });
    // Closes the loop with the listener below, which writes this signal.
    bf_emblem_won.listen([s](const i64&) { s->recompute_rank(); });
    game_mode.listen([s](const GameMode* const&) { s->recompute_rank(); });
    // With thresholds 1000 and 5000, a score of 6000 and no bits, the first rank is 0 and sets bit
    // 0. That lets get_ranking count the first threshold, so rank 1 sets bit 1, and then rank 2
    // sets bit 2. With no threshold left, a further pass gives 2 again.
    rank_won.listen([s](const std::optional<i64>& r) {
        if (r) s->bf_emblem_won.set(i64(KorvelEmblem::update_bf_emblem_won(BitSet(s->bf_emblem_won.get()), int(*r))));
    });

    // Other.
    // Rank 0 is reached as soon as there is a game mode: only a rank beyond it is one won.
    auto fps = [s] {
        const std::optional<i64> rank = s->rank_won.get();
        // Requires that nothing is reacting and no slow motion runs, besides no rank beyond 0
        // being won.
        s->can_test_fps.set(!s->cannot_send.get() && !s->slow_motion.get() && !(rank && *rank > 0));
    };
    cannot_send.listen([fps](const bool&) { fps(); });
    slow_motion.listen([fps](const bool&) { fps(); });
    rank_won.listen([fps](const std::optional<i64>&) { fps(); });
    // Gives the signal its value at once; otherwise it would read false until one of its inputs
    // changed.
    fps();
    marbles_on_planet.listen([s](const KindList& l) {
        // These functions capture nothing, which is what lets them convert to the plain function
        // pointer that count_if_kind takes.
        i64 coloured = count_if_kind(l, [](int k) { return k != Korvel_WhiteMarble && k != Korvel_BlackMarble; });
        i64 white = count_if_kind(l, [](int k) { return k == Korvel_WhiteMarble; });
        // The old counts are read before they are overwritten, since the events below compare the
        // two.
        i64 was_coloured = s->nb_marbles_signal.get(), was_white = s->nb_white_marbles_left.get();
        s->nb_marbles_signal.set(coloured);
        s->nb_white_marbles_left.set(white);
        // Only a fall from some to none fires. A set-up that never held white marbles sends
        // nothing.
        if (was_white > 0 && white == 0) s->clear_white_marbles.send();
        if (was_coloured > 0 && coloured == 0) s->clear_event.send();
    });

    // Start values of the derived signals.
    count_down();
    // Must precede over(), which reads it. With no marbles and no preplaying phase yet,
    // marbles_cleared starts out true, and game_over with it, until the first prestart.
    cleared();
    over();
    comets();
}

// ---- Untyped forms -------------------------------------------------------------------------

namespace {

// Reports a value of the wrong form by the statistic's name and never returns, so callers need no
// path after it.
[[noreturn]] void bad_value(std::string_view name, const char* expected) {
    throw Error("statistic " + std::string(name) + ": expected " + expected);
}

std::optional<i64> as_integer(const Value& v) {
    if (auto i = v.get_if<i64>()) return *i;
    // A whole number stored as a double is accepted: 3.0 gives 3, but 3.5 gives nothing. The
    // limits on size keep the conversion within 64 bits, where it is defined.
    if (auto d = v.get_if<double>())
        if (std::isfinite(*d) && std::floor(*d) == *d && std::fabs(*d) < 9.0e18) return i64(*d);
    return std::nullopt;
}
std::optional<double> as_real(const Value& v) {
    // Integers are widened, so a time saved as 90 reads back as 90.0.
    if (v.is<i64>() || v.is<double>()) return v.to_number();
    return std::nullopt;
}
// Names are written as symbols, yet plain strings are read as well.
std::optional<std::string> as_name(const Value& v) {
    if (auto s = v.get_if<Symbol>()) return s->name;
    if (auto s = v.get_if<std::string>()) return *s;
    return std::nullopt;
}

// The stored forms of the statistics' types; pivots and the game mode have none.
template <class T>
struct Untyped {};

// Each specialization offers the same three members: to() writes, from() reads or gives nothing,
// and kind words the error message. A new signal type needs one to be stored.
template <>
struct Untyped<bool> {
    static Value to(bool b) { return b; }
    static std::optional<bool> from(const Value& v) {
        if (auto b = v.get_if<bool>()) return *b;
        return std::nullopt;
    }
    // The presence of this member is also what has_untyped looks for.
    static constexpr const char* kind = "a boolean";
};
template <>
struct Untyped<i64> {
    static Value to(i64 i) { return i; }
    static std::optional<i64> from(const Value& v) { return as_integer(v); }
    static constexpr const char* kind = "an integer";
};
template <>
struct Untyped<double> {
    static Value to(double d) { return d; }
    static std::optional<double> from(const Value& v) { return as_real(v); }
    static constexpr const char* kind = "a number";
};
template <>
struct Untyped<std::optional<double>> {
    static Value to(const std::optional<double>& d) { return d ? Value(*d) : Value(false); }
    // The outer optional tells whether the value could be read, the inner one whether there is a
    // number. So false reads as a valid "no value", while a name is a failure.
    static std::optional<std::optional<double>> from(const Value& v) {
        if (!v.truthy()) return std::optional<double>();
        if (auto d = as_real(v)) return std::optional<double>(*d);
        return std::nullopt;
    }
    static constexpr const char* kind = "a number or false";
};
template <>
struct Untyped<std::optional<i64>> {
    static Value to(const std::optional<i64>& d) { return d ? Value(*d) : Value(false); }
    // Nested as for the real numbers above, but 2.5 is refused here, because as_integer takes
    // whole numbers only.
    static std::optional<std::optional<i64>> from(const Value& v) {
        if (!v.truthy()) return std::optional<i64>();
        if (auto i = as_integer(v)) return std::optional<i64>(*i);
        return std::nullopt;
    }
    static constexpr const char* kind = "an integer or false";
};
template <>
struct Untyped<std::string> {
    static Value to(const std::string& s) { return Symbol{s}; }
    static std::optional<std::string> from(const Value& v) { return as_name(v); }
    static constexpr const char* kind = "a name";
};
template <>
struct Untyped<std::vector<std::string>> {
    static Value to(const std::vector<std::string>& l) {
        ValueList out;
        for (const auto& s : l) out.push_back(Symbol{s});
        return out;
    }
    static std::optional<std::vector<std::string>> from(const Value& v) {
        auto l = v.get_if<ValueList>();
        if (!l) return std::nullopt;
        std::vector<std::string> out;
        for (const Value& e : *l) {
            auto n = as_name(e);
            // One entry that is not a name rejects the whole list, so a partly read list is never
            // returned.
            if (!n) return std::nullopt;
            out.push_back(*n);
        }
        return out;
    }
    static constexpr const char* kind = "a list of names";
};
template <>
struct Untyped<KindList> {
    static Value to(const KindList& l) {
        ValueList out;
        for (int k : l) out.push_back(k);
        return out;
    }
    static std::optional<KindList> from(const Value& v) {
        auto l = v.get_if<ValueList>();
        if (!l) return std::nullopt;
        KindList out;
        for (const Value& e : *l) {
            auto i = as_integer(e);
            // Accepts -1 besides the 64 kinds that have a bit; kinds_bitfield later skips it.
            if (!i || *i < -1 || *i > 63) return std::nullopt;
            out.push_back(int(*i));
        }
        return out;
    }
    static constexpr const char* kind = "a list of marble kinds";
};
template <>
struct Untyped<Vec3> {
    static Value to(const Vec3& v) { return v; }
    static std::optional<Vec3> from(const Value& v) {
        if (auto p = v.get_if<Vec3>()) return *p;
        return std::nullopt;
    }
    static constexpr const char* kind = "a vec3";
};
template <>
struct Untyped<TimerLow> {
    // none becomes false, so reading the stored value as a condition tells whether there is a
    // warning.
    static Value to(TimerLow t) { return t == TimerLow::none ? Value(false) : Value(Symbol{std::string(to_string(t))}); }
    static std::optional<TimerLow> from(const Value& v) {
        if (!v.truthy()) return TimerLow::none;
        auto n = as_name(v);
        // none is left out of the list: its name is not accepted, since from() expects false for
        // it.
        for (TimerLow t : {TimerLow::getting_low, TimerLow::low, TimerLow::really_low})
            if (n && *n == to_string(t)) return t;
        return std::nullopt;
    }
    static constexpr const char* kind = "false or a timer warning";
};
template <>
struct Untyped<Words> {
    static Value to(const Words& w) { return to_value(w); }
    static std::optional<Words> from(const Value& v) { return words_from_value(v); }
    static constexpr const char* kind = "a list of words";
};
template <>
struct Untyped<AwardList> {
    static Value to(const AwardList& a) { return to_value(a); }
    static std::optional<AwardList> from(const Value& v) { return awards_from_value(v); }
    static constexpr const char* kind = "an award list";
};

// Detects whether Untyped<T> was specialized. The empty primary template has no kind, so for such
// types the second form drops out and this one, false, is chosen.
template <class T, class = void>
struct has_untyped : std::false_type {};
template <class T>
struct has_untyped<T, std::void_t<decltype(Untyped<T>::kind)>> : std::true_type {};

}  // namespace

// Writes one entry per axis, in order. An axis without an award becomes false, which keeps the
// others in their places; awards_from_value() relies on that position.
Value to_value(const AwardList& awards) {
    ValueList out;
    for (const auto& a : awards) {
        if (!a) {
            out.push_back(false);
            continue;
        }
        // Times keep their fraction, and values of the other axes are cut to integers.
        Value v = is_time_axis(a->axis) ? Value(a->value) : Value(i64(a->value));
        out.push_back(ValueList{Symbol{std::string(to_string(a->axis))}, v});
    }
    return out;
}

std::optional<AwardList> awards_from_value(const Value& v) {
    auto l = v.get_if<ValueList>();
    // The length must match the number of axes exactly, because the position of an entry stands
    // for its axis.
    if (!l || l->size() != std::size_t(Korvel_NbAwardAxes)) return std::nullopt;
    AwardList out;
    for (std::size_t i = 0; i < l->size(); ++i) {
        const Value& e = (*l)[i];
        // A false entry leaves this axis without an award and is not an error.
        if (!e.truthy()) continue;
        auto pair = e.get_if<ValueList>();
        if (!pair || pair->size() != 2) return std::nullopt;
        auto name = as_name((*pair)[0]);
        auto value = as_real((*pair)[1]);
        // One malformed entry makes the whole list unreadable rather than leaving out that axis.
        if (!name || !value) return std::nullopt;
        auto axis = award_axis_from_name(*name);
        // An award stored in another axis's slot would be compared with the wrong rule.
        if (!axis || std::size_t(*axis) != i) return std::nullopt;
        out[i] = KorvelAward{*axis, *value};
    }
    return out;
}

// A list of lists of numbers, which words_from_value() reads back.
Value to_value(const Words& words) {
    ValueList out;
    for (const Word& w : words) {
        ValueList letters;
        for (int c : w) letters.push_back(c);
        out.push_back(std::move(letters));
    }
    return out;
}

std::optional<Words> words_from_value(const Value& v) {
    auto l = v.get_if<ValueList>();
    if (!l) return std::nullopt;
    Words out;
    for (const Value& w : *l) {
        auto letters = w.get_if<ValueList>();
        if (!letters) return std::nullopt;
        Word word;
        for (const Value& c : *letters) {
            auto i = as_integer(c);
            // Each letter must be a whole number from 0 to 65535; one outside that range rejects
            // the whole list.
            if (!i || *i < 0 || *i > 0xFFFF) return std::nullopt;
            word.push_back(int(*i));
        }
        out.push_back(std::move(word));
    }
    return out;
}

// ---- The name table ------------------------------------------------------------------------

template <class T>
void KorvelWaveInfo::State::reg(const std::string& name, Signal<T>& sig) {
    // Records the type and the address and starts with the three functions empty. They stay so for
    // a type without a stored form, and the signal can then be reached only through lookup().
    Entry e{typeid(Signal<T>), &sig, {}, {}, {}};
    if constexpr (has_untyped<T>::value) {
        // Captures nothing, unlike the two functions below, so it may outlive the State;
        // stored_kinds() depends on that.
        e.accepts = [](const Value& v) { return Untyped<T>::from(v).has_value(); };
        e.get = [&sig] { return Untyped<T>::to(sig.get()); };
        e.set = [&sig, name](const Value& v) {
            auto t = Untyped<T>::from(v);
            // Throws before the signal is touched, so a bad value leaves the old one in place.
            if (!t) bad_value(name, Untyped<T>::kind);
            sig.set(*t);
        };
    }
    // A later registration under a name replaces the earlier one.
    if (table.insert_or_assign(name, std::move(e)).second) order.push_back(name);
}

template <class... A>
void KorvelWaveInfo::State::reg(const std::string& name, Event<A...>& ev) {
    // The result's second part is true only for a new name, so re-registering one replaces its
    // entry without listing it twice.
    if (table.insert_or_assign(name, Entry{typeid(Event<A...>), &ev, {}, {}, {}}).second)
        order.push_back(name);
}

// The names are what outside code and saved tables use, so renaming one breaks both. One signal
// may carry several names, and where a name is registered twice the later signal is the one found.
void KorvelWaveInfo::State::register_names() {
    reg("game-mode", game_mode);
    reg("init-game", init_game);
    reg("start-wave", start_wave);
    reg("prestart-wave", prestart_wave);
    reg("end-wave", end_wave);
    reg("end-game", end_game);
    reg("send", send);
    reg("playing?", playing);
    reg("preplaying?", preplaying);
    reg("gameShowingAwards", showing_awards);
    reg("gameSlowMotion", slow_motion);
    reg("gameQuickDrop", quick_drop);
    reg("gameSlowMotionStart", slow_motion_start);
    reg("gameQuickDropStart", quick_drop_start);
    reg("sending-lock?", sending_lock);
    reg("update-dt!", update_dt);
    reg("update-actual-dt!", update_actual_dt);
    reg("update-state!", update_state);
    reg("marbles-on-planet", marbles_on_planet);
    reg("marbles-any", marbles_any);
    reg("time", time_since_start);  // replaced below: only game-running? reads this clock
    reg("game-running?", game_running);
    reg("timer-running?", timer_running);
    reg("nb-snapshot-marbles", nb_snapshot_marbles);
    reg("nb-wave-marbles", nb_wave_marbles);
    reg("nb-marbles-sent", nb_marbles_sent);
    // Takes the name over from time_since_start, so outside code reading "time" gets the clock
    // that stops on an empty planet.
    reg("time", time);
    reg("actual-time", game_time);
    reg("gameTime", game_time);
    // Replaces the wave's clock under this name, so "actual-time" is the session's total; the
    // wave's own remains as gameTime.
    reg("actual-time", game_time_world);
    reg("gameTimeWorld", game_time_world);
    reg("timeout", timeout);
    reg("waveTitle", wave_title);
    reg("mode", mode);
    reg("info-messages", info_messages);
    reg("count-down", count_down);
    reg("timer-low?", timer_low);
    reg("last-marble-sent?", last_marble_sent);
    reg("nb-marbles-burning", nb_marbles_burning);
    reg("cannot-send?", cannot_send);
    reg("cannot-end?", cannot_end);
    reg("cannot-send-while-playing?", cannot_send_while_playing);
    reg("camera-pivot", camera_pivot);
    reg("camera-velocity", camera_velocity);
    reg("planet-angular-impulse", planet_angular_impulse);
    reg("hudShowingMessage", hud_showing_message);
    reg("hudShowingMessageStart", hud_showing_message_start);
    reg("hudShowingMessageStop", hud_showing_message_stop);
    reg("hudShowingMessageTime", hud_showing_message_time);
    reg("hudShowingMessageForTooLong", hud_showing_message_for_too_long);
    reg("infoTimeWaiting", info_time_waiting);
    reg("infoWaitingForPlayer", info_waiting_for_player);
    reg("infoNotWaitingAnymore", info_not_waiting_anymore);
    reg("player-alive?", player_alive);
    reg("time-player-silent", time_player_silent);
    reg("player-not-silent", player_not_silent);
    reg("player-silent-short", player_silent_short);
    reg("player-silent-long", player_silent_long);
    reg("update!", update);
    reg("origin-marble-sent!", origin_marble_sent);
    reg("counting-origin-marble?", counting_origin_marble);
    reg("fire-marble-sent!", fire_marble_sent);
    reg("marble-sent!", marble_sent);
    reg("fire-marble-landed!", fire_marble_landed);
    reg("marble-landed!", marble_landed);
    reg("fire-marble-explode!", fire_marble_explode);
    reg("white-marble-explode!", white_marble_explode);
    reg("black-marble-explode!", black_marble_explode);
    reg("last-explosion-position", last_explosion_position);
    reg("marble-explode!", marble_explode);
    reg("fire-marble-ignited!", fire_marble_ignited);
    reg("marble-ignited!", marble_ignited);
    reg("marble-popped!", marble_popped);
    reg("marble-popping!", marble_popping);
    reg("marble-target-popped!", marble_target_popped);
    reg("marble-cleared!", marble_cleared);
    reg("marble-change-state!", marble_change_state);
    reg("nb-sent", nb_sent);
    reg("nb-incoming", nb_incoming);
    reg("nb-required", nb_required);
    reg("nb-comet-landed", nb_comet_landed);
    reg("nb-comet-sent", nb_comet_sent);
    reg("nb-airborn-fire", nb_airborn_fire);
    reg("types-bitfield", types_bitfield);
    reg("marble-type-cleared", marble_type_cleared);
    reg("nb-marbles-left-any", nb_marbles_left_any);
    reg("nb-marbles-left", nb_marbles_left);
    reg("time-last-marble-sent", time_last_marble_sent);
    reg("doing-effect?", doing_effect);
    reg("gameSeqRestart", seq_restart);
    reg("gameSeqReset", seq_reset);
    reg("gameNbSent", nb_sent_wave);
    reg("gameNbPopped", nb_popped);
    reg("gameNbTargetsPopped", nb_targets_popped);
    reg("gameNbIgnited", nb_ignited);
    reg("gameNbCleared", nb_cleared);
    reg("gameNbExplosions", nb_explosions);
    reg("gameNbSentWorld", nb_sent_world);
    reg("gameNbClearedWorld", nb_cleared_world);
    reg("gameNbExplosionsWorld", nb_explosions_world);
    reg("gameSeqNbPopped", seq_nb_popped);
    reg("gameSeqNbTargetsPopped", seq_nb_targets_popped);
    reg("gameSeqNbIgnited", seq_nb_ignited);
    reg("gameSeqNbCleared", seq_nb_cleared);
    reg("gameSeqNbExplosions", seq_nb_explosions);
    reg("gameSeqNbWhiteExplosions", seq_nb_white_explosions);
    reg("gameSeqNbBlackExplosions", seq_nb_black_explosions);
    reg("gameMaxSeqNbCleared", max_seq_nb_cleared);
    reg("gameMaxSeqNbExplosions", max_seq_nb_explosions);
    reg("gameMaxSeqNbClearedWorld", max_seq_nb_cleared_world);
    reg("gameMaxSeqNbExplosionsWorld", max_seq_nb_explosions_world);
    reg("gameSeqBasicTypesCleared", seq_basic_types_cleared);
    reg("gameNbBasicTypesCleared", nb_basic_types_cleared);
    reg("gameSeqWhiteCleared", seq_white_cleared);
    reg("gameSeqBlackCleared", seq_black_cleared);
    reg("gameSeqFirstExplosion!", seq_first_explosion);
    reg("gameSeqFirstTargetPopped!", seq_first_target_popped);
    reg("gameSeqFirstPopped!", seq_first_popped);
    reg("gameSeqEnergized", seq_energized);
    reg("gameSeqStart", seq_start);
    reg("gameSeqBeyondDone", seq_beyond_done);
    reg("gameSeqDone", seq_done);
    // A second name for seq_first_explosion. The word names here alias reaction events, so words
    // are built from the same reports as the sequence counters.
    reg("gameWordStart", seq_first_explosion);
    reg("gameWordDone", word_done);
    reg("gameNewLetter", fire_marble_explode);
    reg("gameUpgradeLetter", fire_marble_ignited);
    reg("gameSeq&AwardsSafeToEnd", seq_awards_safe_to_end);
    reg("gameSafeToEnd", safe_to_end);
    reg("gameSeq&AwardsDone", seq_awards_done);
    reg("gameEnergy-max", energy_max);
    // The same event as "init-game", under a second name.
    reg("gameInit", init_game);
    reg("gameEnergy", energy);
    reg("gameAirbornLevel", airborn_level);
    reg("gameEnergyRatio", energy_ratio);
    reg("gameCantGenerateComet?", cant_generate_comet);
    reg("gameGeneratedCometSpeed", generated_comet_speed);
    reg("gameWords", words);
    reg("gameAddPoints", add_points);
    reg("gameWaveScore", wave_score);
    reg("gameScore", score);
    reg("gameTimeOut", time_out);
    reg("gameEnergyOut", energy_out);
    reg("gameMarblesOut", marbles_out);
    reg("gameMarblesCleared", marbles_cleared);
    reg("gameOver", game_over);
    reg("puzzleOver", puzzle_over);
    reg("gameCanShowInfo", can_show_info);
    reg("gameRankWon", rank_won);
    reg("gameBfEmblemWon", bf_emblem_won);
    reg("can-test-fps?", can_test_fps);
    reg("planet-collision", planet_collision);
    reg("marble-collision", marble_collision);
    reg("marble-takeoff", marble_takeoff);
    reg("marble-apex", marble_apex);
    reg("paused?", paused);
    reg("will-be-done-soon", will_be_done_soon);
    reg("done", done);
    reg("nb-marbles-signal", nb_marbles_signal);
    reg("nb-white-marbles-left", nb_white_marbles_left);
    reg("clear-white-marbles", clear_white_marbles);
    reg("clear-event", clear_event);
    reg("gameAwards", awards);
}

// ---- KorvelWaveInfo ------------------------------------------------------------------------

KorvelWaveInfo::KorvelWaveInfo() : s_(std::make_shared<State>()) {
    s_->wire();
    // Only takes addresses of members, which stay put because the State lives on the heap and is
    // never moved.
    s_->register_names();
}

KorvelWaveInfo::~KorvelWaveInfo() = default;

// Finds a signal or event by name and hands it out untyped. The type must match exactly, since the
// caller can only cast the pointer back to what it asked for; a wrong name or type throws.
std::shared_ptr<void> KorvelWaveInfo::lookup(std::string_view name, std::type_index type, const char* mismatch) const {
    auto it = s_->table.find(std::string(name));
    if (it == s_->table.end()) throw Error("unknown statistic " + std::string(name));
    if (it->second.type != type) throw Error("statistic " + std::string(name) + " is " + mismatch);
    // The signal shares the ownership of the whole table, so it keeps every listener alive.
    return std::shared_ptr<void>(s_, it->second.object);
}

// True for events as well, so a name found here may still have no value for get() to return.
bool KorvelWaveInfo::has(std::string_view name) const { return s_->table.count(std::string(name)) != 0; }

std::vector<std::string> KorvelWaveInfo::names() const { return s_->order; }

// Looks the name up on each call. A caller that reads the same statistic repeatedly can keep the
// function from getter().
Value KorvelWaveInfo::get(std::string_view name) const { return getter(name)(); }

void KorvelWaveInfo::set(std::string_view name, const Value& v) { setter(name)(v); }

// Throws for an unknown name and for an entry without a stored form, here and not at the later
// read.
std::function<Value()> KorvelWaveInfo::getter(std::string_view name) const {
    auto it = s_->table.find(std::string(name));
    if (it == s_->table.end()) throw Error("unknown statistic " + std::string(name));
    if (!it->second.get) throw Error("statistic " + std::string(name) + " has no stored value");
    // Holding the State in the returned function keeps it valid after this object is gone; the
    // inner function has only a bare reference to the signal.
    auto keep = s_;
    return [keep, get = it->second.get] { return get(); };
}

// Writing goes through the signal's set(), so listeners see it: a new gameScore, for example,
// leads to a new rank.
std::function<void(const Value&)> KorvelWaveInfo::setter(std::string_view name) {
    auto it = s_->table.find(std::string(name));
    if (it == s_->table.end()) throw Error("unknown statistic " + std::string(name));
    if (!it->second.set) throw Error("statistic " + std::string(name) + " has no stored value");
    // As in getter(), this keeps the State alive for as long as the returned function exists.
    auto keep = s_;
    return [keep, set = it->second.set](const Value& v) { set(v); };
}

std::map<std::string, std::function<bool(const Value&)>, std::less<>> KorvelWaveInfo::stored_kinds() {
    // A temporary instance is built just to have a filled table. The accepts functions copied from
    // it refer to no signal, so they outlive it.
    KorvelWaveInfo info;
    std::map<std::string, std::function<bool(const Value&)>, std::less<>> out;
    for (const auto& [name, entry] : info.s_->table)
        if (entry.accepts)
            out.emplace(name, [accepts = entry.accepts](const Value& v) { const bool* b = v.get_if<bool>(); return (b && !*b) || accepts(v); });
    return out;
}

// One name that is unknown, or belongs to an event, throws, and no partial table is returned.
StatsTable KorvelWaveInfo::export_stats(std::span<const std::string_view> names) const {
    StatsTable out;
    for (std::string_view n : names) out[std::string(n)] = get(n);
    return out;
}

// Restores what can be read and reports the rest, so one bad entry does not cost the others. The
// names it could not use are returned, and also written to notices when a stream is given.
std::vector<std::string> KorvelWaveInfo::import_stats(const StatsTable& table, std::ostream* notices) {
    std::vector<std::string> dropped;
    for (const auto& [name, v] : table) {
        // An entry saved as false means no value: the signal keeps what it holds, and the name is
        // not reported as dropped.
        if (!v.truthy()) continue;
        auto it = s_->table.find(name);
        // The tests run in this order because the later ones need the entry, and accepts is only
        // filled where set is.
        if (it == s_->table.end() || !it->second.set || !it->second.accepts(v)) {
            dropped.push_back(name);
            continue;
        }
        try {
            // The listeners run here as well, so values derived from this one change at once, and
            // a later entry of the table may overwrite them.
            it->second.set(v);
        } catch (const Error&) {
            dropped.push_back(name);
        }
    }
    // Silent when nothing was dropped.
    if (notices && !dropped.empty()) {
        *notices << "Saved statistics that could not be read were dropped:";
        // The names come from the saved file: nothing in them may steer the terminal.
        for (const std::string& n : dropped) {
            *notices << ' ';
            // Control characters, such as escape or a line break, become '?'. The cast matters
            // where char is signed: bytes of 128 and up would compare as negative and be replaced
            // too, spoiling names with accented letters.
            for (char c : n) *notices << (static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
        }
        *notices << '\n';
    }
    return dropped;
}

void KorvelWaveInfo::send(SessionAction action) { s_->send.send(action); }
// Only the pointer is kept. recompute_rank() reads through it each time the score changes, so the
// mode must stay alive until another one, or null, is set.
void KorvelWaveInfo::set_game_mode(const GameMode* mode) { s_->game_mode.set(mode); }

// Counts a key press as activity: the silence clock restarts, and player_not_silent is sent if it
// had been running.
void KorvelWaveInfo::key_event() { s_->time_player_silent.set(0.0); }

double KorvelWaveInfo::time() const { return s_->time.get(); }
std::int64_t KorvelWaveInfo::nb_incoming() const { return s_->nb_incoming.get(); }
Vec3 KorvelWaveInfo::last_explosion_position() const { return s_->last_explosion_position.get(); }
std::int64_t KorvelWaveInfo::nb_marbles_left() const { return s_->nb_marbles_left.get(); }
std::int64_t KorvelWaveInfo::nb_airborn_fire() const { return s_->nb_airborn_fire.get(); }
bool KorvelWaveInfo::is_last_marble_sent() const { return s_->last_marble_sent.get(); }
// Infinity until the first marble is sent, so a test such as "less than 5 seconds ago" is false
// before that.
double KorvelWaveInfo::time_last_marble_sent() const { return s_->time_last_marble_sent.get(); }
double KorvelWaveInfo::time_player_silent() const { return s_->time_player_silent.get(); }
bool KorvelWaveInfo::is_cannot_send() const { return s_->cannot_send.get(); }

// Measures whatever the counters hold, even outside play, whereas measure_chain_awards() gives an
// empty list unless the wave is being played.
ChainMeasures KorvelWaveInfo::chain_measures() const { return s_->measures(); }
AwardList KorvelWaveInfo::measure_chain_awards() const { return s_->chain_awards(); }

// The entry point of a tick: do_update() runs as a listener of this event, so code that listens to
// "update!" shares the same report.
void KorvelWaveInfo::update(const TickReport& r) { s_->update.send(r); }
// This and the methods after it only pass a report into its event; the counting happens in the
// listeners set up by wire().
void KorvelWaveInfo::marble_sent(const MarbleSentReport& r) { s_->marble_sent.send(r); }
void KorvelWaveInfo::marble_landed(const MarbleReport& r) { s_->marble_landed.send(r); }
void KorvelWaveInfo::marble_ignited(const MarbleReport& r) { s_->marble_ignited.send(r); }
void KorvelWaveInfo::marble_explode(const ExplosionReport& r) { s_->marble_explode.send(r); }
// Pops arrive by this path, as a change of state, and are told apart there; marble_popping() below
// is a separate report that adds to no count.
void KorvelWaveInfo::marble_change_state(const StateChangeReport& r) { s_->marble_change_state.send(r); }
void KorvelWaveInfo::marble_popping(const PoppingReport& r) { s_->marble_popping.send(r); }
// From here down the reports feed no statistic: the events only carry them to outside listeners.
void KorvelWaveInfo::planet_collision(const ContactReport& r) { s_->planet_collision.send(r); }
void KorvelWaveInfo::marble_collision(const ContactReport& r) { s_->marble_collision.send(r); }
void KorvelWaveInfo::marble_takeoff(const TakeoffReport& r) { s_->marble_takeoff.send(r); }
void KorvelWaveInfo::marble_apex(const ApexReport& r) { s_->marble_apex.send(r); }

}  // namespace korvel
