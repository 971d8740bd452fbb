// Runs a sending description: which marble goes next, from where and in which mode, and
// how long to wait in between. The interpreter is pulled one step at a time, and it reads
// the game's current state (tempo, camera, planet, kinds on the planet) at the moment a
// step needs it, so a running description follows the game.
//
// Every interpreter draws from its own random source started at one fixed state, so a
// description replays the same choices each time it runs.
//
// How a description plays:
// - A form sends its count of marbles by playing its pattern round after round. Each round
//   picks one '|' sequence at random, plays its ':' steps in order and, in each step, one
//   '?' alternative at random. A round that sends nothing (no letter could be bound) waits
//   0.1 s before the next, so a task never spins.
// - planet, popular and unpopular bind a to f anew at the start of each round, from the kinds
//   on the planet: popular in order of popularity, unpopular the reverse, planet in a random
//   order. When fewer than six kinds are present the list goes on with its last kind, so f is
//   always the rarest kind under popular. forced binds the colour letters in order; random
//   draws a colour letter for every marble. x, y and z are the first, second and third basic
//   kinds missing from the a-to-f list; k is black and w white. Unbound letters send nothing.
// - When no basic kind lies on the planet, k, w, x, y and z send nothing (unless told
//   otherwise), so a cleared planet is not refilled with black or white.
// - Marbles are sent in mode info, or normal after '~'; comets in mode ice, or fire after
//   '%' ('#' sets ice again). Each alternative starts again from these modes and from a move
//   prefix of 1. A comet is preceded by a wait of the comet delay.
// - Positions lie on a sphere of radius 3.0 in the planet's frame. wave starts in front of
//   the camera; drop starts on the planet's own x axis; 'o' goes back there. '<' and '>'
//   turn the heading by 60 degrees times the prefix, '^' and 'v' move along it by 0.25 times
//   the prefix forwards and backwards. random-wave draws a longitude and a height angle (10
//   to 45 degrees unless given); random-drop a point anywhere on the sphere. pick-wave and pick-snapshot send the configuration's marbles in order (kind,
//   comet flag and direction from the list), the letters only giving the rhythm.
// - Waits come from '.' (one tempo), ',' (a quarter) and the comet delay, and only while
//   waiting is on: an expansion without waiting lists the marbles alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/bits.hpp"
#include "foundation/maths.hpp"
#include "game/marbles/sending_notation.hpp"
#include "modes/configuration.hpp"

namespace korvel {

// One marble of a configuration's snapshot or wave list.
struct PickedMarble {
    int kind = 0;
    bool is_comet = false;
    Vec3 position;  // for a wave marble, its direction
};

// A configuration's marbles as the pick placements send them: the snapshot in its order,
// the wave by rank, lowest first.
std::vector<PickedMarble> to_picked_marbles(const std::vector<SnapshotItem>& snapshot);
std::vector<PickedMarble> to_picked_marbles(const std::vector<WaveItem>& wave);

// The game's current state, read when needed. Missing readers answer: tempo 4.0, comet
// delay 1.0, identity pivots, no kinds, and the bit set of the kinds.
struct SendingReaders {
    std::function<double()> tempo;
    std::function<double()> comet_delay;
    std::function<Pivot()> camera_pivot;
    std::function<Pivot()> planet_pivot;
    std::function<KindList()> type_lst_on_planet;
    std::function<BitSet()> bitfield_types_on_planet_or_white;
};

struct SendingOptions {
    bool no_kwx_when_no_basic_type_present = true;
    std::vector<PickedMarble> snapshot{};
    std::vector<PickedMarble> wave{};
    // After the description, play the interpreter's own 100-marble ending.
    bool use_generate_ending = false;
    MarbleOrigin origin = MarbleOrigin::none;
    // Whether '.', ',' and comet delays wait; off for a plain expansion.
    bool is_waiting = true;
    // A played wave waits a tempo before each repetition of its pattern, as between its
    // letters, so that a pattern of one letter does not pour out its whole count at once.
    // A set-up drops all its marbles together.
    bool is_pausing_between_rounds = false;
};

struct SentMarble {
    int kind = 0;
    MarbleMode mode = MarbleMode::info;
    bool is_comet = false;
    Vec3 position;  // in the planet's frame, at radius 3.0
    MarbleOrigin origin = MarbleOrigin::none;
    friend bool operator==(const SentMarble&, const SentMarble&) = default;
};

// One step of a running description: wait so long, or send this marble.
struct SendingStep {
    enum class Kind { sleep, send };
    Kind kind = Kind::sleep;
    double time = 0.0;
    SentMarble marble;
};

class KDL_MarbleProgram {
public:
    KDL_MarbleProgram(SendingDescription description, SendingOptions options = {}, SendingReaders readers = {});
    ~KDL_MarbleProgram();
    KDL_MarbleProgram(KDL_MarbleProgram&&) noexcept;
    KDL_MarbleProgram& operator=(KDL_MarbleProgram&&) noexcept;

    // The next step, or nothing once the description is done.
    std::optional<SendingStep> next();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Runs a whole description at once, calling sleep with each wait and send_marble with each
// marble. Without a procedure the step is written on standard output as a trace line.
void kdl_marble_sender(const SendingDescription& description, const SendingOptions& options,
                       const SendingReaders& readers, const std::function<void(double)>& sleep,
                       const std::function<void(const SentMarble&)>& send_marble);

// The marbles a description sends with waiting off and a fixed state of the game. Stops
// after max_idle_rounds rounds in a row that send nothing (an empty planet binds nothing).
std::vector<SentMarble> kdl_expand(const SendingDescription& description, SendingOptions options,
                                   const SendingReaders& readers, int max_idle_rounds = 4);

}  // namespace korvel
