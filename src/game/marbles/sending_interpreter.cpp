/*
 * Plays a sending description as a program that hands out one step at a time, either a sleep or a
 * marble to send. The coroutine Impl::run goes through the forms and repeats rounds of a form's
 * pattern until its marble budget is spent, tying the pattern letters to kinds anew each round.
 * World state is read through the readers when it is needed, so it can change between steps.
 * kdl_marble_sender plays the steps through callbacks; kdl_expand collects the marbles without
 * waiting. Random choices come from one generator with a fixed seed, so equal inputs and equal
 * reader answers give equal steps.
 */
#include "game/marbles/sending_interpreter.hpp"

#include <algorithm>
#include <coroutine>
#include <cstdio>
#include <exception>
#include <utility>

#include "foundation/random.hpp"

namespace korvel {

namespace {

// A pull generator: the body runs until its next co_yield each time next() is called.
template <class T>
class Generator {
public:
    struct promise_type {
        std::optional<T> value;
        std::exception_ptr error;
        Generator get_return_object() { return Generator(std::coroutine_handle<promise_type>::from_promise(*this)); }
        // The body does not start until the first next(), so creating the generator runs none of
        // it.
        std::suspend_always initial_suspend() const noexcept { return {}; }
        // Staying suspended at the end keeps the frame alive for next() to query; the Generator's
        // destructor frees it.
        std::suspend_always final_suspend() const noexcept { return {}; }
        std::suspend_always yield_value(T v) {
            value = std::move(v);
            return {};
        }
        void return_void() const noexcept {}
        // The exception is kept here and thrown again from next(), in the caller's context.
        void unhandled_exception() { error = std::current_exception(); }
    };

    explicit Generator(std::coroutine_handle<promise_type> h) : h_(h) {}
    // The source is left empty, so the frame is destroyed by one owner only.
    Generator(Generator&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Generator& operator=(Generator&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Generator() {
        if (h_) h_.destroy();
    }

    std::optional<T> next() {
        if (!h_ || h_.done()) return std::nullopt;
        h_.promise().value.reset();
        h_.resume();
        // Tested before done(), because a body that threw is also done and its error would pass
        // for a normal end. Later calls then answer nothing.
        if (h_.promise().error) std::rethrow_exception(std::exchange(h_.promise().error, {}));
        if (h_.done()) return std::nullopt;
        return std::move(h_.promise().value);
    }

private:
    std::coroutine_handle<promise_type> h_;
};

constexpr double sending_radius = 3.0;
constexpr std::uint64_t sending_seed = (std::uint64_t(90) << 32) | 5;
// One bit for each basic kind, from bit 0 up: a count of 6 gives 63.
constexpr BitSet basic_kinds = (BitSet(1) << Korvel_NbBasicMarblesTypes) - 1;

// The kinds the pattern letters stand for during one round.
struct Bindings {
    std::vector<int> slots;  // a to f
    std::optional<int> further[3];  // x, y, z
    bool is_random = false;
};

}  // namespace

struct KDL_MarbleProgram::Impl {
    SendingDescription description;
    SendingOptions options;
    SendingReaders readers;
    Random random{sending_seed};
    // Declared last, so it is built after the members the coroutine reads and destroyed before
    // them. The coroutine keeps a raw pointer to this Impl, which must therefore stay at one
    // address.
    Generator<SendingStep> steps;

    Impl(SendingDescription d, SendingOptions o, SendingReaders r)
        : description(std::move(d)), options(std::move(o)), readers(std::move(r)), steps(run(this)) {}

    // Each reader is optional, and a missing one is replaced by a fixed answer: 4 for the tempo, 1
    // for the comet delay, identity pivots and no kinds.
    double tempo() const { return readers.tempo ? readers.tempo() : 4.0; }
    double comet_delay() const { return readers.comet_delay ? readers.comet_delay() : 1.0; }
    Pivot camera_pivot() const { return readers.camera_pivot ? readers.camera_pivot() : pivot_identity; }
    Pivot planet_pivot() const { return readers.planet_pivot ? readers.planet_pivot() : pivot_identity; }
    KindList kinds() const { return readers.type_lst_on_planet ? readers.type_lst_on_planet() : KindList{}; }
    BitSet kinds_or_white() const {
        if (readers.bitfield_types_on_planet_or_white) return readers.bitfield_types_on_planet_or_white();
        BitSet b = 0;
        // Kinds outside 0 to 63 have no bit in the set and are passed over.
        for (int k : kinds())
            if (k >= 0 && k < 64) b = bit_set(b, k);
        return b;
    }

    // Positions are kept in the planet's frame. wave starts where the camera pivot composed
    // with the point (0, 0, 3) lies, seen from the planet and brought to the sending radius:
    // in front of the camera, whatever the camera's distance.
    Pivot base_position(const SendingForm& f) const {
        Pivot on_axis = make_spheric_pivot(0.0, 0.0, sending_radius);
        if (f.placement != SendingPlacement::wave) return on_axis;
        Pivot seen = inverse(planet_pivot()) * (camera_pivot() * on_axis);
        // A point at the planet's centre has no direction that could be stretched to the radius,
        // so the point on the axis serves instead.
        if (length(seen.T) <= EPSILON) return on_axis;
        return spheric_pivot_normalize(spheric_pivot_new_radius(seen, sending_radius));
    }

    // Called at the start of each round, so letters follow the planet's kinds as they change,
    // while within a round a letter keeps its kind unless the binding is random.
    Bindings bind(const SendingForm& f) {
        Bindings b;
        switch (f.binding) {
            case SendingBinding::none: break;
            case SendingBinding::popular: b.slots = kdl_popularity(kinds()); break;
            case SendingBinding::unpopular:
                b.slots = kdl_popularity(kinds());
                std::reverse(b.slots.begin(), b.slots.end());
                break;
            case SendingBinding::planet: {
                BitSet present = 0;
                // Kinds outside the basic range are kept out of the permutation and so cannot
                // stand behind a letter.
                for (int k : kinds())
                    if (k >= 0 && k < Korvel_NbBasicMarblesTypes) present = bit_set(present, k);
                b.slots = bitfield_to_permutation(random, present);
                break;
            }
            case SendingBinding::forced: b.slots = f.colours; break;
            case SendingBinding::random:
                b.slots = f.colours;
                b.is_random = true;
                break;
        }
        bool extend = f.binding == SendingBinding::popular || f.binding == SendingBinding::unpopular ||
                      f.binding == SendingBinding::planet;
        // The last kind fills the remaining slots: with six basic kinds, 4 and 1 become 4, 1, 1,
        // 1, 1, 1, so every letter sends something. An empty list stays empty and its letters send
        // nothing.
        if (extend && !b.slots.empty())
            while (b.slots.size() < std::size_t(Korvel_NbBasicMarblesTypes)) b.slots.push_back(b.slots.back());
        // Six slots at most; random draws from every colour letter, repetitions weighting it.
        if (!b.is_random && b.slots.size() > std::size_t(Korvel_NbBasicMarblesTypes))
            b.slots.resize(Korvel_NbBasicMarblesTypes);
        // x, y and z take the lowest basic kinds that no slot uses: slots 0 and 2 leave 1, 3 and
        // 4. When fewer than three remain, the later letters stay unset.
        int n = 0;
        for (int k = 0; k < Korvel_NbBasicMarblesTypes && n < 3; ++k)
            if (std::find(b.slots.begin(), b.slots.end(), k) == b.slots.end()) b.further[n++] = k;
        return b;
    }

    // An empty answer makes run skip the item without counting it. K and W are tested before the
    // range check for x to z, whose slot is used as an index into further.
    std::optional<int> kind_of(const PatternItem& item, const Bindings& b) {
        bool suppress_further =
            options.no_kwx_when_no_basic_type_present && (kinds_or_white() & basic_kinds) == 0;
        if (item.slot == KDL_SlotK) return suppress_further ? std::nullopt : std::optional<int>(Korvel_BlackMarble);
        if (item.slot == KDL_SlotW) return suppress_further ? std::nullopt : std::optional<int>(Korvel_WhiteMarble);
        if (item.slot >= KDL_SlotX) return suppress_further ? std::nullopt : b.further[item.slot - KDL_SlotX];
        // Drawn anew for every marble, so which of the letters a to f the pattern names makes no
        // difference here.
        if (b.is_random) return random_from_list(random, b.slots);
        if (std::size_t(item.slot) < b.slots.size()) return b.slots[std::size_t(item.slot)];
        return std::nullopt;
    }

    // The two random placements ignore the position the pattern has moved to; the others use it. A
    // random wave takes any longitude and a height between the form's limits in degrees.
    Vec3 place(const SendingForm& f, const Pivot& position) {
        switch (f.placement) {
            case SendingPlacement::random_wave: {
                double longitude = random_interval(random, 0.0, 360.0) * DEGREE;
                double height = random_interval(random, f.wave_height_min, f.wave_height_max) * DEGREE;
                return make_spheric_pivot(height, longitude, sending_radius).T;
            }
            case SendingPlacement::random_drop: return sending_radius * random_vector_on_unit_sphere(random);
            default: return position.T;
        }
    }

    static Generator<SendingStep> run(Impl* self);
};

Generator<SendingStep> KDL_MarbleProgram::Impl::run(Impl* self) {
    using K = PatternItem::Kind;
    Impl& p = *self;
    // Pointers into the description held by Impl, which outlives the coroutine, so they stay valid
    // while it is suspended. The ending form, if wanted, comes last.
    std::vector<const SendingForm*> forms;
    for (const SendingForm& f : p.description.forms) forms.push_back(&f);
    if (p.options.use_generate_ending) forms.push_back(&kdl_generate_ending_form());

    for (const SendingForm* fp : forms) {
        const SendingForm& f = *fp;
        const std::int64_t budget = kdl_form_nb_marbles(f, p.options.snapshot.size(), p.options.wave.size());
        const std::vector<PickedMarble>* picks = f.placement == SendingPlacement::pick_wave       ? &p.options.wave
                                                 : f.placement == SendingPlacement::pick_snapshot ? &p.options.snapshot
                                                                                                  : nullptr;
        std::int64_t sent = 0;
        std::size_t next_pick = 0;
        // Set once for the form, not for the round: a pattern with a single left turn moves on by
        // 60 degrees each round and is back after six. The origin item brings it back earlier.
        Pivot position = p.base_position(f);
        while (sent < budget) {
            Bindings bindings = p.bind(f);
            // With a single sequence no random number is drawn, so the generator's later answers
            // do not shift. The alternatives below are chosen in the same way.
            const PatternSequence& sequence =
                f.pattern.size() > 1 ? f.pattern[std::size_t(p.random.integer(std::int64_t(f.pattern.size())))]
                                     : f.pattern[0];
            // No pause comes before the first marble of a form.
            if (sent > 0 && p.options.is_waiting && p.options.is_pausing_between_rounds)
                co_yield SendingStep{SendingStep::Kind::sleep, p.tempo(), {}};
            std::int64_t sent_in_round = 0;
            for (const PatternStep& step : sequence) {
                if (sent >= budget) break;
                const PatternAlternative& alternative =
                    step.size() > 1 ? step[std::size_t(p.random.integer(std::int64_t(step.size())))] : step[0];
                // Modes and prefix hold for one alternative and start afresh in the next. The mode
                // items steer comets and ordinary marbles separately: fire and ice touch comets
                // only.
                MarbleMode normal_mode = MarbleMode::info, comet_mode = MarbleMode::ice;
                int prefix = 1;
                for (const PatternItem& item : alternative) {
                    if (sent >= budget) break;
                    switch (item.kind) {
                        case K::pause:
                            if (p.options.is_waiting) co_yield SendingStep{SendingStep::Kind::sleep, p.tempo(), {}};
                            break;
                        case K::short_pause:
                            if (p.options.is_waiting)
                                co_yield SendingStep{SendingStep::Kind::sleep, 0.25 * p.tempo(), {}};
                            break;
                        case K::normal_mode: normal_mode = MarbleMode::normal; break;
                        case K::fire_mode: comet_mode = MarbleMode::fire; break;
                        case K::ice_mode: comet_mode = MarbleMode::ice; break;
                        // The prefix multiplies the move: 2 gives 120 degrees, and 3 before an
                        // upward move gives 0.75. It is not used up, so later moves in the
                        // alternative are scaled too.
                        case K::turn_left: position = spheric_pivot_rotate(position, 60.0 * DEGREE * prefix); break;
                        case K::turn_right: position = spheric_pivot_rotate(position, -60.0 * DEGREE * prefix); break;
                        case K::up: position = spheric_pivot_move_y(position, 0.25 * prefix); break;
                        case K::down: position = spheric_pivot_move_y(position, -0.25 * prefix); break;
                        // Computed again instead of restored, so a wave returns to where the
                        // camera is now.
                        case K::origin: position = p.base_position(f); break;
                        // A new digit replaces the old one; digits do not join into larger
                        // numbers.
                        case K::digit: prefix = item.digit; break;
                        case K::marble: {
                            SentMarble m;
                            m.origin = p.options.origin;
                            if (picks) {
                                // The item's letter and comet sign are ignored in favour of the
                                // recorded marble. The list wraps round: three picks and five
                                // marbles give 0, 1, 2, 0, 1.
                                const PickedMarble& pick = (*picks)[next_pick++ % picks->size()];
                                m.kind = pick.kind;
                                m.is_comet = pick.is_comet;
                                double l = length(pick.position);
                                // Only the direction of the recorded position counts, as it is
                                // brought to the sending radius. A position too near zero has
                                // none, and the pattern's own position is used.
                                m.position = l > EPSILON ? (sending_radius / l) * pick.position : position.T;
                            } else {
                                auto kind = p.kind_of(item, bindings);
                                // Leaves the switch, not the loop, so the next item follows and
                                // the budget is untouched.
                                if (!kind) break;
                                m.kind = *kind;
                                m.is_comet = item.is_comet;
                                m.position = p.place(f, position);
                            }
                            m.mode = m.is_comet ? comet_mode : normal_mode;
                            // The delay comes ahead of the comet it belongs to, not after it.
                            if (m.is_comet && p.options.is_waiting)
                                co_yield SendingStep{SendingStep::Kind::sleep, p.comet_delay(), {}};
                            co_yield SendingStep{SendingStep::Kind::send, 0.0, m};
                            ++sent;
                            ++sent_in_round;
                            break;
                        }
                    }
                }
            }
            // Yielded even when waiting is off. A round without a sendable kind spends no budget,
            // so without this step next() could loop for good; the sleep returns control and lets
            // the planet's kinds change.
            if (sent_in_round == 0) co_yield SendingStep{SendingStep::Kind::sleep, 0.1, {}};
        }
    }
}

KDL_MarbleProgram::KDL_MarbleProgram(SendingDescription description, SendingOptions options, SendingReaders readers)
    : impl_(std::make_unique<Impl>(std::move(description), std::move(options), std::move(readers))) {}
// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
KDL_MarbleProgram::~KDL_MarbleProgram() = default;
// Moving hands over the pointer and leaves Impl in place, so the coroutine's pointer to it holds.
// The moved-from program has no Impl and must not be asked for steps.
KDL_MarbleProgram::KDL_MarbleProgram(KDL_MarbleProgram&&) noexcept = default;
KDL_MarbleProgram& KDL_MarbleProgram::operator=(KDL_MarbleProgram&&) noexcept = default;

std::optional<SendingStep> KDL_MarbleProgram::next() { return impl_->steps.next(); }

// Keeps the snapshot's order, which is the order run picks in; none of these marbles is a comet.
std::vector<PickedMarble> to_picked_marbles(const std::vector<SnapshotItem>& snapshot) {
    std::vector<PickedMarble> out;
    for (const SnapshotItem& i : snapshot) out.push_back({i.type, false, i.pos});
    return out;
}

std::vector<PickedMarble> to_picked_marbles(const std::vector<WaveItem>& wave) {
    std::vector<WaveItem> by_rank = wave;
    // Sorts a copy, since the picks are taken in rank order; marbles of equal rank keep their
    // order in the wave.
    std::stable_sort(by_rank.begin(), by_rank.end(), [](const WaveItem& a, const WaveItem& b) { return a.rank < b.rank; });
    std::vector<PickedMarble> out;
    for (const WaveItem& i : by_rank) out.push_back({i.type, i.is_comet, i.dir});
    return out;
}

// Runs the whole program before it returns. A missing callback is replaced by a line on stderr, so
// a description can be tried out without a game.
void kdl_marble_sender(const SendingDescription& description, const SendingOptions& options,
                       const SendingReaders& readers, const std::function<void(double)>& sleep,
                       const std::function<void(const SentMarble&)>& send_marble) {
    KDL_MarbleProgram program(description, options, readers);
    while (auto step = program.next()) {
        if (step->kind == SendingStep::Kind::sleep) {
            if (sleep)
                sleep(step->time);
            else
                std::fprintf(stderr, "(sleep %g)\n", step->time);
        } else if (send_marble) {
            send_marble(step->marble);
        } else {
            const Vec3& v = step->marble.position;
            std::fprintf(stderr, "(send-marbles position: (%g %g %g) type: %d)\n", double(v.x), double(v.y), double(v.z),
                        step->marble.kind);
        }
    }
}

std::vector<SentMarble> kdl_expand(const SendingDescription& description, SendingOptions options,
                                   const SendingReaders& readers, int max_idle_rounds) {
    // With waiting off the pauses and comet delays vanish, and the only sleep left is the one
    // after a round that sent nothing.
    options.is_waiting = false;
    KDL_MarbleProgram program(description, std::move(options), readers);
    std::vector<SentMarble> out;
    int idle = 0;
    while (auto step = program.next()) {
        if (step->kind == SendingStep::Kind::send) {
            out.push_back(step->marble);
            // Only empty rounds in a row count: with a limit of 3, the third in succession ends
            // the expansion, and the marbles found so far are returned even if the budget is not
            // spent.
            idle = 0;
        } else if (++idle >= max_idle_rounds) {
            break;
        }
    }
    return out;
}

}  // namespace korvel
