/*
 * Turns the state of the marbles at each tick into reactions, reports and effects. ChainReactions
 * first looks for newly ignited and exploded marbles and queues steps for them, then runs the
 * queued steps, and last serves the contact handlers those steps registered, so what a handler
 * gathers is ready for the step of the next tick. GroupLightning runs apart from it on one flag
 * word per marble: contacts are counted, groups marked, and now and then one group is struck and
 * drawn with arcs. Both store the planet pivot of the current tick before they compute world
 * positions.
 */
#include "game/marbles/reactions.hpp"

#include <algorithm>
#include <array>

namespace korvel {

// ---- ChainReactions ------------------------------------------------------------------

struct ChainReactions::Reaction {
    std::uint64_t serial = 0;  // names its arcs
    int m = 0;
    MarbleMode kind = MarbleMode::info;
    std::array<int, Korvel_NbMarblesTypes> counts{};
    std::vector<std::pair<int, int>> arcs;  // neighbour, its kind
    std::vector<int> neighbours;
    std::vector<int> sounds;
    ReactionEffects* effects = nullptr;
    // A reaction dropped before its arc phase ends still stops its sparks.
    ~Reaction() {
        if (effects)
            for (int s : sounds) effects->stop_sound(s);
    }
};

ChainReactions::ChainReactions(MarbleInfoView view, ChainReactionsOptions options)
    : view_(view), options_(std::move(options)) {}

ChainReactions::~ChainReactions() = default;

// A marble without a local position is treated as sitting at the origin of the planet's frame.
Vec3 ChainReactions::world_position(int id) const {
    return transform(planet_pivot_, view_.marble_local_position(id).value_or(Vec3{}));
}

bool ChainReactions::tick(const ReactionTick& in) {
    planet_pivot_ = in.planet_pivot;
    marble_mode_ = in.marble_mode;
    alpha_ = in.global_alpha;
    const int n = view_.marbles_vector_length();
    // Leaving info mode ends the chain and forgets the burning marbles, but exploded_ is emptied
    // by a reset alone. An id therefore starts at most one reaction between two resets, even if
    // the mode changes in between.
    const bool reset_flag = in.is_reset_ignition || in.marble_mode != MarbleMode::info;
    if (in.is_reset_ignition) {
        exploded_.clear();
    } else if (in.marble_mode == MarbleMode::fire) {
        for (int i = 0; i < n; ++i)
            if (view_.marble_exists(i) && view_.is_marble_exploded(i) && exploded_.insert(i).second)
                start_reaction(i, MarbleMode::fire);
    }
    if (reset_flag) {
        chain_ = false;
        burning_.clear();
    } else {
        for (int i = 0; i < n; ++i) {
            if (!view_.marble_exists(i)) continue;
            if (view_.is_marble_ignited(i)) {
                // The set holds every id seen ignited since it was last cleared; a marble that
                // stops burning is not taken out, so the size is not a count of present fires.
                if (!burning_.insert(i).second) continue;
                if (chain_) {
                    queue_popping(i);
                } else if (burning_.size() > 3) {
                    // The fourth burning marble makes a chain; the burning ones are taken
                    // up again, with their popping, from the next tick.
                    chain_ = true;
                    // Emptying the set lets the insert above succeed again, which is what leads
                    // the marbles to queue_popping. An ignited marble with a higher id is still
                    // ahead in this walk and gets its popping at once.
                    burning_.clear();
                }
            } else if (chain_ && view_.is_marble_exploded(i) && exploded_.insert(i).second) {
                start_reaction(i, MarbleMode::info);
            }
        }
    }
    // The most recently queued step runs first; steps queued now wait for the next tick.
    std::vector<Step> steps;
    // Steps push new steps into steps_ while they run. Swapping the list out first keeps the
    // iterators valid and holds the new steps back for the next tick.
    steps.swap(steps_);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) (*it)(in.dt);
    std::vector<ContactHandler> handlers;
    // A handler serves a single contact walk; a step that needs another walk has to register
    // again.
    handlers.swap(handlers_);
    if (!handlers.empty()) {
        view_.for_each_marble_contact([&](int a, int b) {
            if (!view_.marble_exists(a) || !view_.marble_exists(b)) return;
            // Each pair is offered in both orders, so a handler need only compare its first
            // argument with its own marble.
            for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) (*it)(a, b);
            for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) (*it)(b, a);
        });
    }
    return !steps_.empty();
}

// The queued steps and handlers share ownership of the reaction, so it dies with the last of them.
// It carries its own effects pointer because its destructor has no way back to ChainReactions.
std::shared_ptr<ChainReactions::Reaction> ChainReactions::make_reaction(int m, MarbleMode kind) {
    auto r = std::make_shared<Reaction>();
    r->serial = ++reactions_made_;
    r->m = m;
    r->kind = kind;
    r->effects = options_.effects;
    return r;
}

void ChainReactions::start_reaction(int m, MarbleMode kind) {
    auto r = make_reaction(m, kind);
    steps_.push_back([this, r](double) { count_step(r); });
}

// Only registers the counting: the contact walk at the end of this tick fills the counts, and
// select_step reads them in the next one. If the centre marble is gone the counts stay zero and
// the reaction ends there.
void ChainReactions::count_step(const std::shared_ptr<Reaction>& r) {
    r->counts.fill(0);
    if (view_.marble_exists(r->m)) {
        handlers_.push_back([this, r](int a, int b) {
            if (a != r->m || !view_.is_marble_ignited(b) || view_.is_marble_comet(b)) return;
            auto k = view_.marble_type(b);
            if (k && *k >= 0 && *k < Korvel_NbMarblesTypes) ++r->counts[std::size_t(*k)];
        });
    }
    steps_.push_back([this, r](double) { select_step(r); });
}

// Each kind with three or more burning neighbours gets its own branch, and the branches share the
// one Reaction. Counts of 3, 2 and 4 for kinds 0, 1 and 2 queue sparks for kinds 0 and 2. With no
// such kind nothing is queued and the reaction is released.
void ChainReactions::select_step(const std::shared_ptr<Reaction>& r) {
    for (int k = 0; k < Korvel_NbMarblesTypes; ++k)
        if (r->counts[std::size_t(k)] >= 3) steps_.push_back([this, r, k](double) { spark_step(r, k); });
}

void ChainReactions::spark_step(const std::shared_ptr<Reaction>& r, int kind) {
    // A branch whose mode has passed ends here, without arcs or an explosion.
    if (marble_mode_ != r->kind) return;
    if (options_.effects) r->sounds.push_back(options_.effects->spark_sound(world_position(r->m)));
    if (view_.marble_exists(r->m)) {
        handlers_.push_back([this, r, kind](int a, int b) {
            if (a != r->m || !view_.is_marble_ignited(b) || view_.marble_type(b) != kind) return;
            r->arcs.emplace_back(b, kind);
            r->neighbours.push_back(b);
        });
    }
    // The arc phase has to wait for the next tick, since the neighbours are only collected by the
    // walk that follows this step.
    steps_.push_back([this, r](double) { arc_step(r, 0.0); });
}

// t is the time since the arcs began. With a dt of 0.2 arcs are drawn at 0, 0.2 and 0.4, and the
// call at 0.6 finishes the reaction. A centre marble that vanishes ends the phase early.
void ChainReactions::arc_step(const std::shared_ptr<Reaction>& r, double t) {
    if (t <= 0.5 && view_.marble_exists(r->m)) {
        // Queued ahead of the effects test, so the phase lasts just as long when nothing is drawn.
        steps_.push_back([this, r, t](double dt) { arc_step(r, t + dt); });
        if (!options_.effects) return;
        const Vec3 from = world_position(r->m);
        for (int b : r->neighbours) {
            auto arc = std::find_if(r->arcs.begin(), r->arcs.end(), [b](auto& e) { return e.first == b; });
            // The arc's name is even here and odd in GroupLightning, so the two cannot share a
            // shape. Serial 3 with neighbour 5 gives (768 + 5) x 2 = 1546; reactions stay apart as
            // long as ids are below 256.
            if (arc != r->arcs.end() && view_.marble_exists(b))
                options_.effects->lightning_arc(from, world_position(b), arc->second, alpha_,
                                                (r->serial * 256 + std::uint64_t(b)) * 2);
        }
        return;
    }
    finish(r);
}

void ChainReactions::finish(const std::shared_ptr<Reaction>& r) {
    if (options_.effects)
        for (int s : r->sounds) options_.effects->stop_sound(s);
    // Emptied so that the reaction's destructor does not stop the same sounds a second time.
    r->sounds.clear();
    const int m = r->m;
    if (view_.marble_exists(m)) {
        // Absent session rules mean that comets are allowed, the airborne level is 0 and the comet
        // speed is 0.
        const bool no_comet = options_.is_game_cant_generate_comet && options_.is_game_cant_generate_comet();
        const int airborn_level = options_.game_airborn_level ? options_.game_airborn_level() : 0;
        const int kind = view_.marble_type(m).value_or(0);
        // A plain centre marble just ignites where it is. Otherwise it becomes a pop target and
        // the explosion makes a comet, a volatile one when the session refuses comets.
        const bool plain = airborn_level == 0 || kind == Korvel_WhiteMarble;
        // Kind and position are read before the state change, so the reports and the explosion
        // describe the marble as it was.
        const Vec3 position = world_position(m);
        view_.marble_state_change(m, plain ? StateChange{StateName::ignite} : StateChange{StateName::pop_target});
        if (options_.wave_info) {
            // Only a lasting comet is reported as sent; a volatile one is not.
            if (!plain && !no_comet)
                options_.wave_info->marble_sent({kind, MarbleMode::fire, position, MarbleOrigin::explosion});
            options_.wave_info->marble_explode({kind, ExplosionCause::electricity, position});
        }
        if (options_.make_explosion) {
            const ExplosionAction action = plain      ? ExplosionAction::none
                                           : no_comet ? ExplosionAction::create_volatile_comet
                                                      : ExplosionAction::create_comet;
            const double speed = options_.game_generated_comet_speed ? options_.game_generated_comet_speed() : 0.0;
            options_.make_explosion(action, position, speed, kind);
        }
    }
    // The reaction's continuation runs two ticks after its finish; it does nothing of its
    // own, but the reaction counts as in progress until then.
    steps_.push_back([this](double) { steps_.push_back([](double) {}); });
}

namespace {
struct Popping {
    MarbleInfoView view;
    ReactionEffects* effects;
    SessionReports* wave_info;
    std::vector<ChainReactions::Step>* steps;
    const Pivot* pivot;
    int m;
    double t;
    bool first;
    bool flare_started;

    void operator()(double dt) {
        // The first run falls in the tick that queued the step, so that tick's dt is not counted.
        if (!first) t += dt;
        if (!view.marble_exists(m)) return;
        if (t > 0.5) {
            view.marble_state_change(m, StateName::pop);
            return;
        }
        Popping next = *this;
        next.first = false;
        view.marble_state_change(m, StateName::popping);
        if (t >= 0.0 && !flare_started) {
            const int kind = view.marble_type(m).value_or(0);
            const Vec3 position = transform(*pivot, view.marble_local_position(m).value_or(Vec3{}));
            if (wave_info) wave_info->marble_popping({kind, position});
            if (effects) {
                // The flare's callback may be called after this step is destroyed, so it captures
                // copies and the pivot's address instead of this step. Through the address it sees
                // the pivot of the latest tick.
                MarbleInfoView v = view;
                const Pivot* p = pivot;
                const int id = m;
                effects->popping_flare(kind, [v, p, id] {
                    return transform(*p, v.marble_local_position(id).value_or(Vec3{}));
                });
            }
            next.flare_started = true;
        }
        steps->push_back(next);
    }
};
}  // namespace

void ChainReactions::queue_popping(int m) {
    // The popping report and the flare come once, when the timeline reaches zero.
    steps_.push_back(Popping{view_, options_.effects, options_.wave_info, &steps_, &planet_pivot_, m, -0.5,
                             true, false});
}

// ---- GroupLightning --------------------------------------------------------------------

GroupLightning::GroupLightning(MarbleInfoView view, ReactionEffects* effects, Random* random)
    : view_(view), effects_(effects), random_(random), flags_(std::size_t(view.marbles_vector_length()), 0) {}

GroupLightning::~GroupLightning() {
    if (effects_)
        for (int s : sounds_) effects_->stop_sound(s);
}

Vec3 GroupLightning::world_position(int id) const {
    return transform(planet_pivot_, view_.marble_local_position(id).value_or(Vec3{}));
}

// The count sits in the low eight bits and stops at 255; one more would carry into the group bit.
void GroupLightning::count_contacts() {
    for (auto& f : flags_) f &= ~count_mask;
    view_.for_each_marble_contact([&](int a, int b) {
        if (view_.marble_type(a) != view_.marble_type(b)) return;
        for (int i : {a, b}) {
            unsigned& f = flags_[std::size_t(i)];
            f = (f & ~count_mask) | std::min(count_mask, (f & count_mask) + 1);
        }
    });
}

// A candidate with a same-kind contact carries the group bit; bit 512 marks what this pass
// has looked at.
void GroupLightning::mark_groups() {
    const int n = view_.marbles_vector_length();
    for (int i = 0; i < n; ++i) {
        unsigned& f = flags_[std::size_t(i)];
        f &= ~(group_bit | seen_bit);
        auto kind = view_.marble_type(i);
        if (!view_.marble_exists(i) || !kind || *kind == Korvel_WhiteMarble || *kind == Korvel_BlackMarble) continue;
        const Vec3 p = world_position(i);
        // Compares squared lengths: only marbles nearer than 11 units to the world's origin can be
        // candidates.
        if (dot(p, p) >= 121.0) continue;
        f |= seen_bit;
        // Relies on count_contacts having run earlier in the same tick.
        if ((f & count_mask) > 0) f |= group_bit;
    }
}

void GroupLightning::strike() {
    const int n = view_.marbles_vector_length();
    int count = 0;
    for (int i = 0; i < n; ++i) count += (flags_[std::size_t(i)] & group_bit) ? 1 : 0;
    if (count == 0) return;
    // Picks evenly among the candidates by counting down to the drawn rank: with candidates 2, 5
    // and 7, rank 1 strikes marble 5. Without a random source the first one is struck.
    std::int64_t rank = random_ ? random_->integer(count) : 0;
    struck_ = -1;
    for (int i = 0; i < n && struck_ < 0; ++i)
        if ((flags_[std::size_t(i)] & group_bit) && rank-- == 0) struck_ = i;
    struck_kind_ = view_.marble_type(struck_).value_or(-1);
    ++strikes_;
    // The struck group: the marbles joined to the struck one through touching marbles of
    // its kind, each a candidate; bit 1024 marks who is in it.
    for (auto& f : flags_) f &= ~struck_bit;
    std::vector<std::vector<int>> touching{std::size_t(n)};
    view_.for_each_marble_contact([&](int a, int b) {
        if (a < 0 || b < 0 || a >= n || b >= n) return;
        if (!(flags_[std::size_t(a)] & group_bit) || !(flags_[std::size_t(b)] & group_bit)) return;
        if (view_.marble_type(a) != struck_kind_ || view_.marble_type(b) != struck_kind_) return;
        touching[std::size_t(a)].push_back(b);
        touching[std::size_t(b)].push_back(a);
    });
    members_.clear();
    // Walks outward from the struck marble. A marble is marked before it is pushed, so rings of
    // touching marbles do not loop. The struck one is left out of members_ because the arcs start
    // from it.
    std::vector<int> reach{struck_};
    flags_[std::size_t(struck_)] |= struck_bit;
    while (!reach.empty()) {
        const int i = reach.back();
        reach.pop_back();
        for (int j : touching[std::size_t(i)]) {
            unsigned& f = flags_[std::size_t(j)];
            if (f & struck_bit) continue;
            f |= struck_bit;
            members_.push_back(j);
            reach.push_back(j);
        }
    }
    if (effects_) sounds_.push_back(effects_->lightning_sound(world_position(struck_)));
    // tick tests this before it strikes, so the first arcs appear in the tick after the strike.
    arc_left_ = arc_time;
}

void GroupLightning::tick(const Pivot& planet_pivot, double global_alpha, double dt) {
    planet_pivot_ = planet_pivot;
    alpha_ = global_alpha;
    auto newest = view_.last_marble_created();
    if (newest && newest != last_) {
        previous_ = last_;
        last_ = newest;
    }
    if (last_ && !view_.marble_exists(*last_)) last_.reset();
    if (last_ && view_.is_marble_colliding(*last_)) previous_ = last_;
    const int n = view_.marbles_vector_length();
    // Clears the flags of vanished marbles, so a new marble under the same id does not inherit
    // them.
    for (int i = 0; i < n; ++i)
        if (!view_.marble_exists(i)) flags_[std::size_t(i)] = 0;

    // Two alternating passes: count and mark, then strike or draw.
    count_contacts();
    mark_groups();
    // Runs on while arcs are shown, so the period is measured from strike to strike.
    since_strike_ += dt;
    if (arc_left_ > 0.0) {
        arc_left_ -= dt;
        // Without the struck marble no arcs are drawn, but the time still runs down and the sounds
        // stop when it ends.
        if (struck_ >= 0 && view_.marble_exists(struck_) && effects_) {
            const Vec3 from = world_position(struck_);
            for (int b : members_)
                if (view_.marble_exists(b))
                    effects_->lightning_arc(from, world_position(b), struck_kind_, alpha_,
                                            (strikes_ * 256 + std::uint64_t(b)) * 2 + 1);
        }
        if (arc_left_ <= 0.0 && effects_) {
            for (int s : sounds_) effects_->stop_sound(s);
            sounds_.clear();
        }
    } else if (since_strike_ >= strike_period) {
        // Reset even if strike finds no group, so the next attempt comes a full period later.
        since_strike_ = 0.0;
        strike();
    }
}

}  // namespace korvel
