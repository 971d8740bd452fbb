/*
 * Turns the notation's text into forms ready to play, and answers counting questions about them. A
 * description goes through a reader made afresh for each form, which sorts the arguments by value
 * type and hands the pattern string to nested splits and a character reader. The form is built
 * locally and joins the description only once it has passed its checks, while arguments left out
 * go straight to the description's shared list. A failure throws, so a caller gets a whole
 * description or none. The counting functions rely on these checks and read the parsed fields
 * alone.
 */
#include "game/marbles/sending_notation.hpp"

#include <iostream>

#include <algorithm>
#include <array>

#include "foundation/datum.hpp"
#include "foundation/error.hpp"

namespace korvel {

namespace {

// Cuts at each separator and keeps empty pieces, so the result has at least one element: "a||b" on
// '|' gives "a", "" and "b", and an empty text gives one empty piece. The pieces are views into
// the argument and must not outlive its characters.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

// Makes one item per recognised character, in writing order. Digits are not joined here: "12<"
// becomes digit 1, digit 2, turn_left, and combining them is left to whoever plays the items.
PatternAlternative read_alternative(std::string_view text) {
    using K = PatternItem::Kind;
    PatternAlternative out;
    for (char c : text) {
        PatternItem item;
        switch (c) {
            case '.': item.kind = K::pause; break;
            case ',': item.kind = K::short_pause; break;
            case '~': item.kind = K::normal_mode; break;
            case '%': item.kind = K::fire_mode; break;
            case '#': item.kind = K::ice_mode; break;
            case '<': item.kind = K::turn_left; break;
            case '>': item.kind = K::turn_right; break;
            case '^': item.kind = K::up; break;
            // The commands 'v' and 'o' are matched in lower case only and are absent from
            // KDL_PatternLetters, so they cannot clash with a marble letter. 'V' and 'O' fall to
            // the default branch and are dropped there.
            case 'v': item.kind = K::down; break;
            case 'o': item.kind = K::origin; break;
            default:
                if (c >= '0' && c <= '9') {
                    item.kind = K::digit;
                    item.digit = c - '0';
                    break;
                }
                {
                    bool upper = c >= 'A' && c <= 'Z';
                    char lower = upper ? char(c - 'A' + 'a') : c;
                    auto at = KDL_PatternLetters.find(lower);
                    // This continue belongs to the for loop, not to the switch, so it passes over
                    // the push_back below and the character leaves no item.
                    if (at == std::string_view::npos) continue;  // not of the alphabet: ignored
                    item.kind = K::marble;
                    item.slot = int(at);
                    // A white marble is never a comet.
                    item.is_comet = upper && int(at) != KDL_SlotW;
                }
        }
        out.push_back(item);
    }
    return out;
}

const Symbol* symbol(const Value& v) { return v.get_if<Symbol>(); }

bool is_symbol(const Value& v, std::string_view name) {
    auto s = symbol(v);
    return s && s->name == name;
}

// Reads the arguments of one generate form; every failure names where it happened.
class FormReader {
public:
    // Keeps references and a view rather than copies, so a reader must not outlive the call that
    // makes it. The whole description is held beside the form index because failures quote all of
    // it.
    FormReader(std::string_view name, const Value& whole, std::size_t form_index, SendingDescription& out,
               std::ostream& notices)
        : name_(name), whole_(whole), form_index_(form_index), out_(out), notices_(notices) {}

    // Both numbers in the message count from 1. The form index is raised by one, while an
    // argument's index serves as it is, because the head generate occupies place 0. Being
    // noreturn, it also lets callers go on using a pointer they have just tested.
    [[noreturn]] void fail(const std::string& what, std::optional<std::size_t> argument = std::nullopt) const {
        std::string where = "form " + std::to_string(form_index_ + 1);
        if (argument) where += ", argument " + std::to_string(*argument);
        throw Error("sending description " + std::string(name_) + " " + write_datum(whole_) + ": " + where + ": " +
                    what);
    }

    SendingForm read(const Value& form) {
        auto list = form.get_if<ValueList>();
        if (!list) fail("a form must be a list headed by generate, not " + write_datum(form));
        if (list->empty() || !is_symbol((*list)[0], "generate"))
            fail("a form must be headed by generate: " + write_datum(form));
        SendingForm out;
        bool has_pattern = false, has_binding = false, has_placement = false;
        // Each flag covers one role, however it is written. Since planet and (forced "cm") share
        // has_binding, giving both fails on the second even though one is a symbol and the other a
        // list.
        auto once = [&](bool& seen, std::size_t i, const char* what) {
            if (seen) fail(std::string("a second ") + what + " " + write_datum((*list)[i]), i);
            seen = true;
        };
        for (std::size_t i = 1; i < list->size(); ++i) {
            const Value& a = (*list)[i];
            // Only an integer value is taken as the count. A number stored as a double matches no
            // branch, is skipped as unknown, and the form then fails for want of a count unless
            // its placement is a pick.
            if (auto n = a.get_if<std::int64_t>()) {
                if (out.count) fail("a second marble count " + write_datum(a), i);
                if (*n < 0) fail("a negative marble count " + write_datum(a), i);
                out.count = *n;
            } else if (auto s = a.get_if<std::string>()) {
                once(has_pattern, i, "pattern");
                out.pattern_text = *s;
                out.pattern = parse_sending_pattern(*s);
            } else if (auto y = symbol(a)) {
                // Only the bare names work here. The words forced and random need their string of
                // letters, so as plain symbols they match neither table and are skipped.
                if (auto b = binding_of(y->name)) {
                    once(has_binding, i, "binding");
                    out.binding = *b;
                } else if (auto p = placement_of(y->name)) {
                    once(has_placement, i, "placement");
                    out.placement = *p;
                } else {
                    skip(a);
                }
            } else if (auto l = a.get_if<ValueList>(); l && !l->empty() && symbol((*l)[0])) {
                const std::string& head = symbol((*l)[0])->name;
                if (head == "forced" || head == "random") {
                    once(has_binding, i, "binding");
                    out.binding = head == "forced" ? SendingBinding::forced : SendingBinding::random;
                    out.colours = colours(*l, i);
                } else if (head == "random-wave") {
                    once(has_placement, i, "placement");
                    out.placement = SendingPlacement::random_wave;
                    heights(*l, i, out);
                } else {
                    skip(a);
                }
            } else {
                skip(a);
            }
        }
        // Tested after the loop because arguments may come in any order: the placement can follow
        // the place where a count would stand.
        bool pick = out.placement == SendingPlacement::pick_wave || out.placement == SendingPlacement::pick_snapshot;
        if (!out.count && !pick) fail("no marble count");
        if (!has_pattern) fail("no pattern");
        // An absent count is treated as 1, so a pick form needs a letter too, to give the rhythm.
        // A count of 0 is let through with a pattern of pauses alone, since there is nothing to
        // send; a positive count could never be reached with such a pattern.
        if (out.count.value_or(1) > 0 && !pattern_has_marble(out.pattern))
            fail("pattern \"" + out.pattern_text + "\" sends no marble");
        return out;
    }

private:
    // An argument of no known kind is told on the output and left out; the form still runs.
    void skip(const Value& a) {
        // Control characters become '?' so that a notice stays on one line. The cast matters where
        // char is signed: without it, bytes from 0x80 up would be negative, compare below 0x20 and
        // be replaced as well.
        std::string text = write_datum(a);
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        notices_ << "(KDL-MarbleSender unknown-argument " << text << ")\n";
        out_.skipped.push_back(std::move(text));
    }

    static std::optional<SendingBinding> binding_of(std::string_view n) {
        if (n == "planet") return SendingBinding::planet;
        if (n == "popular") return SendingBinding::popular;
        if (n == "unpopular") return SendingBinding::unpopular;
        return std::nullopt;
    }
    static std::optional<SendingPlacement> placement_of(std::string_view n) {
        if (n == "wave") return SendingPlacement::wave;
        if (n == "random-wave") return SendingPlacement::random_wave;
        if (n == "drop") return SendingPlacement::drop;
        if (n == "random-drop") return SendingPlacement::random_drop;
        if (n == "pick-wave") return SendingPlacement::pick_wave;
        if (n == "pick-snapshot") return SendingPlacement::pick_snapshot;
        return std::nullopt;
    }

    // Translates letters to kinds by their place in KDL_ColourLetters, in order and with repeats
    // kept: "rrg" gives 4, 4, 3. These numbers are separate from the pattern slots: 'k' is kind 8
    // here but slot 9 in a pattern.
    std::vector<int> colours(const ValueList& l, std::size_t i) const {
        if (l.size() != 2 || !l[1].is<std::string>())
            fail(symbol(l[0])->name + " takes one string of colour letters: " + write_datum(l), i);
        const std::string& letters = *l[1].get_if<std::string>();
        if (letters.empty()) fail("no colour letters in " + write_datum(l), i);
        std::vector<int> out;
        for (std::size_t c = 0; c < letters.size(); ++c) {
            char lower = letters[c] >= 'A' && letters[c] <= 'Z' ? char(letters[c] - 'A' + 'a') : letters[c];
            auto at = KDL_ColourLetters.find(lower);
            if (at == std::string_view::npos)
                fail("character " + std::to_string(c + 1) + " of " + write_datum(l[1]) + " is not a colour letter (" +
                         std::string(KDL_ColourLetters) + ")",
                     i);
            out.push_back(int(at));
        }
        return out;
    }

    // A bare (random-wave) leaves the form's default angles in place. Otherwise both angles are
    // required, integers or doubles, within -90 to 90 and not descending; equal angles are
    // accepted and fix the height.
    void heights(const ValueList& l, std::size_t i, SendingForm& out) const {
        if (l.size() == 1) return;
        bool numbers = l.size() == 3 && (l[1].is<std::int64_t>() || l[1].is<double>()) &&
                       (l[2].is<std::int64_t>() || l[2].is<double>());
        if (!numbers) fail("random-wave takes two height angles in degrees: " + write_datum(l), i);
        double lo = l[1].to_number(), hi = l[2].to_number();
        if (lo > hi || lo < -90.0 || hi > 90.0) fail("height angles out of order or range: " + write_datum(l), i);
        out.wave_height_min = lo;
        out.wave_height_max = hi;
    }

    std::string_view name_;
    const Value& whole_;
    std::size_t form_index_;
    SendingDescription& out_;
    std::ostream& notices_;
};

}  // namespace

// Splits from the outermost separator inwards, so '|' binds loosest and '?' tightest: "a:b?c|d"
// gives two sequences, the first with the steps "a" and "b?c", the latter having two alternatives.
// As split never returns an empty list, each sequence has a step and each step an alternative,
// though an alternative may hold no items. The items keep no views, so the result may outlive the
// text.
SendingPattern parse_sending_pattern(std::string_view text) {
    SendingPattern out;
    for (std::string_view seq : split(text, '|')) {
        PatternSequence s;
        for (std::string_view step : split(seq, ':')) {
            PatternStep st;
            for (std::string_view alt : split(step, '?')) st.push_back(read_alternative(alt));
            s.push_back(std::move(st));
        }
        out.push_back(std::move(s));
    }
    return out;
}

// True as soon as one letter is found anywhere, which does not promise a marble in every round:
// "a|." passes, yet a round may choose the lone pause.
bool pattern_has_marble(const SendingPattern& p) {
    for (const auto& seq : p)
        for (const auto& step : seq)
            for (const auto& alt : step)
                for (const auto& item : alt)
                    if (item.kind == PatternItem::Kind::marble) return true;
    return false;
}

// An empty list is valid and gives a description without forms. In a list of forms the first
// element is itself a list, so finding the symbol generate there is enough to recognise a lone
// form.
SendingDescription parse_sending_description(const Value& description, std::string_view name, std::ostream& notices) {
    SendingDescription out;
    out.name = std::string(name);
    auto list = description.get_if<ValueList>();
    if (!list) throw Error("sending description " + std::string(name) + " " + write_datum(description) + ": not a list of forms");
    // A lone form stands for the description holding only it.
    if (!list->empty() && is_symbol((*list)[0], "generate")) {
        out.forms.push_back(FormReader(name, description, 0, out, notices).read(description));
        return out;
    }
    for (std::size_t i = 0; i < list->size(); ++i)
        out.forms.push_back(FormReader(name, description, i, out, notices).read((*list)[i]));
    return out;
}

SendingDescription parse_sending_description(const ValueList& description, std::string_view name, std::ostream& notices) {
    return parse_sending_description(Value(description), name, notices);
}

const SendingForm& kdl_generate_ending_form() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. It goes through the ordinary parser and meets the same checks as a catalogue
    // form.
    static const SendingForm form = [] {
        // The count is written as std::int64_t because the reader recognises no other integer
        // type. Each of the five sequences holds four letters with the comet last, so 100 marbles
        // take 25 rounds when all letters are bound.
        Value v = ValueList{Symbol{"generate"}, std::int64_t(100), Symbol{"planet"},
                            std::string("a:a:a:A|a.a.a:A|a:a.a:A|a.a.b:B|a.b.a:B"), Symbol{"random-wave"}};
        return parse_sending_description(v, "generate-ending").forms[0];
    }();
    return form;
}

// For a pick form an empty list wins over a written count and gives 0. With a list of 12, no count
// gives 12 and a count of 30 gives 30: the count is not cut to the list's length.
std::int64_t kdl_form_nb_marbles(const SendingForm& form, std::size_t snapshot_size, std::size_t wave_size) {
    std::size_t list = form.placement == SendingPlacement::pick_wave       ? wave_size
                       : form.placement == SendingPlacement::pick_snapshot ? snapshot_size
                                                                           : 0;
    bool pick = form.placement == SendingPlacement::pick_wave || form.placement == SendingPlacement::pick_snapshot;
    if (pick && list == 0) return 0;  // nothing to pick from
    if (!form.count) return std::int64_t(list);
    return *form.count;
}

// With a wave list of 12, a form of 150 and a pick-wave form without a count give 162, or 262 with
// the ending, whose own placement takes nothing from the lists.
std::int64_t kdl_marble_sender_nb_marbles(const SendingDescription& d, std::size_t snapshot_size, std::size_t wave_size,
                                          bool use_generate_ending) {
    std::int64_t n = 0;
    for (const SendingForm& f : d.forms) n += kdl_form_nb_marbles(f, snapshot_size, wave_size);
    if (use_generate_ending) n += kdl_form_nb_marbles(kdl_generate_ending_form(), snapshot_size, wave_size);
    return n;
}

std::vector<int> kdl_popularity(std::span<const int> kinds) {
    std::array<int, Korvel_NbBasicMarblesTypes> counts{};
    for (int k : kinds)
        if (k >= 0 && k < Korvel_NbBasicMarblesTypes) ++counts[std::size_t(k)];
    std::vector<int> out;
    for (int k = 0; k < Korvel_NbBasicMarblesTypes; ++k)
        if (counts[std::size_t(k)] > 0) out.push_back(k);
    // The list enters in ascending kind order and the sort is stable, which is what settles ties
    // by the lower kind. If 0, 1 and 2 are basic, the kinds 2, 0, 2, 1, 0 give 0, 2, 1.
    std::stable_sort(out.begin(), out.end(),
                     [&](int a, int b) { return counts[std::size_t(a)] > counts[std::size_t(b)]; });
    return out;
}

}  // namespace korvel
