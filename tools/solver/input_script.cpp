/*
 * Turns the text of stored solutions into scripts and back, and plays a script on a PuzzleRun.
 * Parsing checks shapes and ranges, and the playing loops lean on those checks. A replay drives
 * one run through the opening, the steps in order and a final burn-out, so each step starts from
 * the state the one before it left.
 */
#include "input_script.hpp"

#include <algorithm>
#include <cstdlib>

#include "foundation/error.hpp"
#include "modes/data_table.hpp"

namespace korvel {

namespace {

// The bound keeps the narrowing to int exact; where names the source and entry for the error.
int integer(const Value& v, const std::string& where) {
    auto i = v.get_if<std::int64_t>();
    if (!i || *i < -100000 || *i > 100000) throw Error(where + ": expected an integer, found " + write_form(v));
    return int(*i);
}

}  // namespace

std::vector<InputScript> parse_scripts(std::string_view text, std::string_view source) {
    std::vector<InputScript> out;
    for (const Value& item : read_table(text, source)) {
        const auto* l = item.get_if<ValueList>();
        // The empty test must come before front().
        if (!l || l->empty() || !symbol_name(l->front()))
            throw Error(std::string(source) + ": expected (NAME step ...), found " + write_form(item));
        InputScript s;
        s.name = *symbol_name(l->front());
        const std::string where = std::string(source) + ": " + s.name;
        for (std::size_t i = 1; i < l->size(); ++i) {
            const auto* step = (*l)[i].get_if<ValueList>();
            const std::string* head = step && !step->empty() ? symbol_name(step->front()) : nullptr;
            if (!head) throw Error(where + ": expected a step, found " + write_form((*l)[i]));
            // The head counts as an item too: (wait 8) has size 2 for n = 1.
            auto arity = [&](std::size_t n) {
                if (step->size() != n + 1) throw Error(where + ": (" + *head + ") takes " + std::to_string(n) + " numbers");
            };
            if (*head == "effort") {
                arity(1);
                // Effort is stored on the script, not as a step, so it may stand anywhere in the
                // list; a repeated one overwrites the first.
                s.effort = integer((*step)[1], where);
            } else if (*head == "turn") {
                if (step->size() != 3 && step->size() != 4) throw Error(where + ": (turn) takes 2 or 3 numbers");
                ScriptStep t{ScriptStep::Kind::turn, integer((*step)[1], where), integer((*step)[2], where)};
                if (step->size() == 4) {
                    t.speed = integer((*step)[3], where);
                    // With speed 0 the loops in play_step would never use up their pixels, and a
                    // negative one would swap the bounds of clamp.
                    if (t.speed < 1) throw Error(where + ": a turn needs a speed of at least 1");
                }
                s.steps.push_back(t);
            } else if (*head == "wait") {
                arity(1);
                const int n = integer((*step)[1], where);
                if (n < 0) throw Error(where + ": a wait cannot be negative");
                s.steps.push_back({ScriptStep::Kind::wait, n, 0});
            } else if (*head == "send") {
                arity(0);
                s.steps.push_back({ScriptStep::Kind::send});
            } else if (*head == "settle") {
                arity(0);
                s.steps.push_back({ScriptStep::Kind::settle});
            } else {
                throw Error(where + ": unknown step " + *head);
            }
        }
        // Entries with the same name are all kept, in text order.
        out.push_back(std::move(s));
    }
    return out;
}

std::string format_script(const InputScript& s) {
    std::string out = "(" + s.name + " (effort " + std::to_string(s.effort) + ")";
    for (const ScriptStep& st : s.steps) {
        switch (st.kind) {
            case ScriptStep::Kind::turn:
                // The speed is left out when it equals turn_speed, which parsing fills in again.
                out += "\n  (turn " + std::to_string(st.a) + " " + std::to_string(st.b) +
                       (st.speed != turn_speed ? " " + std::to_string(st.speed) : std::string()) + ")";
                break;
            case ScriptStep::Kind::wait: out += " (wait " + std::to_string(st.a) + ")"; break;
            case ScriptStep::Kind::send: out += " (send)"; break;
            case ScriptStep::Kind::settle: out += " (settle)"; break;
        }
    }
    return out + ")";
}

void play_opening(PuzzleRun& run) {
    while (run.ticks() < PuzzleRun::opening_ticks) run.tick();
    // The limit ends the wait even if sending never becomes possible, so can_send() may still be
    // false on return.
    for (int i = 0; i < settle_limit && !run.can_send() && !run.is_over(); ++i) run.tick();
}

void play_step(PuzzleRun& run, const ScriptStep& st) {
    switch (st.kind) {
        case ScriptStep::Kind::turn: {
            // Sideways first, then up or down: the two turns are about the camera's fixed
            // axes, so the planet ends where the pixel totals say.
            for (int left = st.a; left != 0;) {
                // Each tick takes at most speed pixels and the last takes the rest: 375 at speed 4
                // is 93 ticks of 4 and one of 3. A total of 0 takes no tick.
                const int d = std::clamp(left, -st.speed, st.speed);
                run.tick(d, 0);
                left -= d;
            }
            for (int left = st.b; left != 0;) {
                const int d = std::clamp(left, -st.speed, st.speed);
                run.tick(0, d);
                left -= d;
            }
            break;
        }
        case ScriptStep::Kind::wait:
            for (int i = 0; i < st.a; ++i) run.tick();
            break;
        case ScriptStep::Kind::send:
            // can_send() is not asked here; the script has to put the send at the right tick.
            run.tick(0, 0, true);
            break;
        case ScriptStep::Kind::settle:
            // The marble sent takes a few ticks to leave the queue and land.
            for (int i = 0; i < 2; ++i) run.tick();
            // With the two ticks above, a settle lasts from 2 to settle_limit + 2 ticks.
            for (int i = 0; i < settle_limit && !run.can_send() && !run.is_over(); ++i) run.tick();
            break;
    }
}

// An unsolved script runs the full settle_limit after its last step, even when the puzzle is over.
// The ticks returned include the opening and this tail.
ReplayResult replay(const InputScript& script) {
    PuzzleRun run(script.name);
    play_opening(run);
    for (const ScriptStep& st : script.steps) play_step(run, st);
    // The last reactions burn out.
    for (int i = 0; i < settle_limit && !run.is_solved(); ++i) run.tick();
    return {run.is_solved(), run.ticks(), run.game_time(), run.nb_marbles()};
}

}  // namespace korvel
