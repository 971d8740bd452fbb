// A sending description running as a cooperative task with its own clock, owned by the game
// world and ticked once per game tick. The task announces each marble (next_type,
// next_mode) and holds it until the world says it may leave (send_now); the world shows the
// announced marble meanwhile. The sender reads the game's tempo, comet delay, pivots and
// kinds on the planet from the values the last tick gave it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/fiber.hpp"
#include "game/marbles/sending_interpreter.hpp"

namespace korvel {

struct FiberSenderOptions {
    std::optional<double> initial_delay{};  // seconds before the first step
    // Launches one marble; its position is in world space (the planet pivot applied).
    std::function<void(const SentMarble&)> send_marble{};
    bool no_kwx_when_no_basic_type_present = true;
    bool use_generate_ending = false;
    std::vector<PickedMarble> snapshot{};
    std::vector<PickedMarble> wave{};
    MarbleOrigin origin = MarbleOrigin::none;
    bool is_pausing_between_rounds = false;  // see SendingOptions
};

// What a tick tells the sender; values left empty keep the previous ones.
struct FiberSenderTick {
    std::optional<double> tempo{};
    std::optional<double> comet_delay{};
    std::optional<Pivot> camera_pivot{};
    std::optional<Pivot> planet_pivot{};
    std::optional<KindList> type_lst_on_planet{};
    std::optional<BitSet> bitfield_types_on_planet_or_white{};
    bool is_send_now = false;  // stored at every tick
};

class KDL_FiberMarbleSender {
public:
    // Throws korvel::Error when no send_marble procedure is given.
    KDL_FiberMarbleSender(const SendingDescription& description, FiberSenderOptions options);
    KDL_FiberMarbleSender(const KDL_FiberMarbleSender&) = delete;
    KDL_FiberMarbleSender& operator=(const KDL_FiberMarbleSender&) = delete;

    // Stores the tick's values, then advances the task by step. Answers is_running.
    bool tick(double step, const FiberSenderTick& in = {});

    // Puts a marble in the announcement when nothing is announced, or in place of the
    // announced one when keep_last is set; answers whether it did.
    bool send(int kind, MarbleMode mode, bool keep_last = false);

    // The record. The task reads and writes these; the world may too, between ticks
    // (setting next_type to -1 withdraws the announced marble).
    double tempo = 4.0;
    double comet_delay = 1.0;
    Pivot camera_pivot = make_spheric_pivot(0.0, 0.0, 3.0);
    Pivot planet_pivot = pivot_identity;
    KindList type_lst_on_planet;
    BitSet bitfield_types_on_planet_or_white = 0;
    std::int64_t count = 0;  // marbles sent so far
    std::int64_t nb_marbles = 0;  // marbles in the description
    int next_type = -1;  // the announced marble, -1 when none
    MarbleMode next_mode = MarbleMode::none;
    MarbleOrigin next_origin = MarbleOrigin::none;
    bool is_send_now = false;
    bool is_running = true;  // false once the description is done

    const Fiber& fiber() const { return fiber_; }

private:
    FiberTask run(Fiber& f);
    void clear_announcement();

    FiberSenderOptions options_;
    KDL_MarbleProgram program_;
    Vec3 next_position_;  // the announced marble's position, in the planet's frame
    Fiber fiber_;
};

// The rules by which the world ticks its wave sender. Quick drop runs it ten times faster
// while no sent marble is in flight; a step mode holds it while any marble is airborne.
double wave_sender_step(double dt, bool is_quick_drop, int nb_virgins, bool is_step_mode, bool is_any_airborne);
// The queue of waiting marbles is topped up at once while it holds fewer than 12. A marble
// made while marbles burn or a reaction runs would start the fire state afresh and put out
// the chain, so the next one waits while the planet is `busy`.
bool wave_sender_send_now(bool is_playing, int nb_premarbles, bool is_busy);

}  // namespace korvel
