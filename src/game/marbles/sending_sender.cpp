/*
 * Runs a marble program as a cooperative task and lets the world decide when a marble leaves. tick
 * stores the world's values in the public fields and then advances run, which takes steps from the
 * program: a sleep step waits, a marble step fills the announcement and polls until is_send_now is
 * set. The program reads tempo, pivots and planet kinds through lambdas over those same fields, so
 * it sees what the latest tick stored.
 */
#include "game/marbles/sending_sender.hpp"

#include "foundation/error.hpp"

namespace korvel {

namespace {

// How often a held marble looks whether it may leave.
constexpr double hold_poll = 0.1;

// Copies the two lists rather than moving them, because the constructor body still takes their
// sizes from options_.
SendingOptions program_options(const FiberSenderOptions& o) {
    SendingOptions s;
    s.no_kwx_when_no_basic_type_present = o.no_kwx_when_no_basic_type_present;
    s.snapshot = o.snapshot;
    s.wave = o.wave;
    s.use_generate_ending = o.use_generate_ending;
    s.origin = o.origin;
    s.is_pausing_between_rounds = o.is_pausing_between_rounds;
    return s;
}

}  // namespace

// Members are built in declaration order, so options_ exists before program_ and fiber_ read it.
// The readers and the fiber's body capture this, so the object has to stay at one address.
KDL_FiberMarbleSender::KDL_FiberMarbleSender(const SendingDescription& description, FiberSenderOptions options)
    : options_(std::move(options)),
      program_(description, program_options(options_),
               SendingReaders{
                   .tempo = [this] { return tempo; },
                   .comet_delay = [this] { return comet_delay; },
                   .camera_pivot = [this] { return camera_pivot; },
                   .planet_pivot = [this] { return planet_pivot; },
                   .type_lst_on_planet = [this] { return type_lst_on_planet; },
                   .bitfield_types_on_planet_or_white = [this] { return bitfield_types_on_planet_or_white; },
               }),
      fiber_([this](Fiber& f) { return run(f); }, options_.initial_delay) {
    if (!options_.send_marble) throw Error("a marble sender needs a send_marble procedure");
    nb_marbles = kdl_marble_sender_nb_marbles(description, options_.snapshot.size(), options_.wave.size(),
                                              options_.use_generate_ending);
}

bool KDL_FiberMarbleSender::tick(double step, const FiberSenderTick& in) {
    if (in.tempo) tempo = *in.tempo;
    if (in.comet_delay) comet_delay = *in.comet_delay;
    if (in.camera_pivot) camera_pivot = *in.camera_pivot;
    if (in.planet_pivot) planet_pivot = *in.planet_pivot;
    if (in.type_lst_on_planet) type_lst_on_planet = *in.type_lst_on_planet;
    if (in.bitfield_types_on_planet_or_white) bitfield_types_on_planet_or_white = *in.bitfield_types_on_planet_or_white;
    // Overwritten at every tick, so an unused permission lapses: it counts only if the task wakes
    // during this same tick.
    is_send_now = in.is_send_now;
    fiber_.tick(step);
    return is_running;
}

// Leaves next_position_ alone, so a marble put in place of the announced one goes out from the
// position its step chose.
bool KDL_FiberMarbleSender::send(int kind, MarbleMode mode, bool keep_last) {
    if (!keep_last && next_type >= 0) return false;
    next_type = kind;
    next_mode = mode;
    next_origin = options_.origin;
    return true;
}

void KDL_FiberMarbleSender::clear_announcement() {
    next_type = -1;
    next_mode = MarbleMode::none;
    next_origin = MarbleOrigin::none;
}

FiberTask KDL_FiberMarbleSender::run(Fiber& f) {
    while (auto step = program_.next()) {
        if (step->kind == SendingStep::Kind::sleep) {
            co_await f.sleep(step->time);
            continue;
        }
        next_type = step->marble.kind;
        next_mode = step->marble.mode;
        next_origin = step->marble.origin;
        next_position_ = step->marble.position;
        for (;;) {
            if (is_send_now) {
                // One permission pays for one marble; the next needs a fresh one.
                is_send_now = false;
                ++count;
                // The announcement may have been replaced meanwhile: send what is announced.
                SentMarble m{next_type, next_mode, next_mode == MarbleMode::fire || next_mode == MarbleMode::ice,
                             transform(planet_pivot, next_position_), next_origin};
                clear_announcement();
                options_.send_marble(m);
                break;
            }
            if (next_type < 0) break;  // withdrawn by the world: not sent
            co_await f.sleep(hold_poll);
        }
    }
    clear_announcement();
    is_running = false;
}

// Quick drop is tested first and wins over the step mode: with dt 0.02 and nb_virgins 0 the result
// is 0.2 even while a marble is airborne.
double wave_sender_step(double dt, bool is_quick_drop, int nb_virgins, bool is_step_mode, bool is_any_airborne) {
    if (is_quick_drop && nb_virgins == 0) return 10.0 * dt;
    if (is_step_mode && is_any_airborne) return 0.0;
    return dt;
}

bool wave_sender_send_now(bool is_playing, int nb_premarbles, bool is_busy) {
    return is_playing && nb_premarbles <= 11 && !is_busy;
}

}  // namespace korvel
