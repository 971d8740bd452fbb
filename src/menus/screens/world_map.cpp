// The world maps of the Action and Strategy modes: twelve world symbols around a mandala
// over the mode's own scene, the high scores, the player panel, the links, and the hidden
// code words.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>

#include "game/session/emblems.hpp"
#include "menus/kit/bars.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/screens/rules.hpp"
#include "menus/screens/screen_parts.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/game_widget.hpp"
#include "menus/session/puzzle_session.hpp"
#include "menus/session/scenarios.hpp"
#include "modes/saved_file.hpp"
#include "platform/window/glfw.hpp"
#include "text/fonts.hpp"

namespace korvel {

using namespace screen_parts;

namespace {


std::string digits_grouped(std::int64_t n) {
    std::string s = std::to_string(n < 0 ? -n : n);
    // Goes from the right, so a comma put in does not shift the places still to come. "1234567"
    // gets one at 4, then at 1, giving "1,234,567"; three digits start at 0 and get none.
    for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(std::size_t(i), ",");
    // The sign is added after the grouping, since counted as a digit it would turn -100 into
    // "-,100".
    return n < 0 ? "-" + s : s;
}

// Any mode other than Genesis gets the Journey map. The reference is to a static, so it stays
// valid after the call.
const MenuProcedure& map_of(const GameMode& mode) {
    static const MenuProcedure journey = MenuJourney, genesis = MenuGenesis;
    return mode.name == "GameMode_Genesis" ? genesis : journey;
}

// Where a world's best crest shows: on the mandala, between its symbol and the planet;
// and, 48 units square, in the hover panel at the right, far enough in from the screen's
// edge that its frame is not cut off on a wide window.
constexpr double mandala_crest_size = 9.0, mandala_crest_radius = 23.5;
constexpr double hover_crest_x = 40.0, hover_crest_y = -4.0;

// The world symbol's best crest, when the player won one there.
std::optional<KorvelEmbleme> best_crest(const KorvelLocalPlayer& p, const GameMode& world) {
    const std::int64_t bits = player_emblem_bits(p, world.name);
    // No bits means no crest won, and without the world's emblem list the bits could not be
    // matched to one; both answer none.
    if (bits <= 0 || !world.lst_emblems) return std::nullopt;
    return KorvelEmblem::get_best(BitSet(std::uint64_t(bits)), *world.lst_emblems);
}

// The emblems a world's bits say were won there, in rank order: bit r stands for the r-th.
std::vector<std::string> won_emblems(std::uint64_t bits, std::span<const std::string> emblems) {
    std::vector<std::string> won;
    // Stops at 64 because shifting a 64-bit value by its width or more is undefined. With three
    // emblems, bits 5 (binary 101) give the first and the third.
    for (std::size_t r = 0; r < emblems.size() && r < 64; ++r)
        if (bits & (std::uint64_t(1) << r)) won.push_back(emblems[r]);
    return won;
}

void code_word_typed(Widget& map, const GameMode& mode, std::size_t code);

}  // namespace

std::optional<EmblemGoal> emblem_goal(std::uint64_t bits, std::span<const std::string> emblems,
                                      std::span<const std::int64_t> thresholds) {
    // Begins at rank 1, so the first emblem is not offered as a goal even when it is missing. Bits
    // 0 or 1 give "Major-Guardian", bits 3 give "Supreme-Guardian", and bits 7 with three emblems
    // give none. Ranks above 1 share the second tag. The score is worked out from the whole set of
    // bits, not from r.
    for (std::size_t r = 1; r < emblems.size() && r < 64; ++r)
        if (!(bits & (std::uint64_t(1) << r)))
            return EmblemGoal{r == 1 ? "Major-Guardian" : "Supreme-Guardian", KorvelEmblem::score_next_level(BitSet(bits), thresholds)};
    return std::nullopt;
}

// ---- code words -------------------------------------------------------------------------

const std::vector<std::string>& code_words() {
    // A word's place is its meaning: code_unlock_list() and final_puzzle_code go by the index, so
    // moving a word changes what it opens. Words must be five capital letters, or
    // match_code_word() cannot find them.
    static const std::vector<std::string> words{"ORBIT", "PRISM", "EMBER", "FROST", "GLINT", "NOVAE", "QUILL", "RIVET",
                                                "TIDAL", "UMBRA", "VAPOR", "WHIRL", "CRANE", "DUNES", "LOTUS", "LUMEN"};
    return words;
}

std::optional<std::size_t> match_code_word(std::string_view typed) {
    // Also protects the subtraction below, which would wrap round for a text shorter than five.
    if (typed.size() < 5) return std::nullopt;
    // Only the tail counts, so letters typed before the word do no harm: "xxorbit" gives "orbit",
    // then "ORBIT", index 0.
    std::string last(typed.substr(typed.size() - 5));
    // The cast is needed because toupper is undefined for a negative char.
    for (char& c : last) c = char(std::toupper(static_cast<unsigned char>(c)));
    const auto& words = code_words();
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i] == last) return i;
    return std::nullopt;
}

namespace {

// Words 0 to 11 open world i of both modes, 12 the Action mode, 13 every puzzle level, 14
// every world; the last one sets the final-puzzle flag.
std::vector<std::string> code_unlock_list(std::size_t code) {
    std::vector<std::string> list;
    if (code < 12) {
        // Code 3 gives "Genesis_L3" and "Journey_L3", whichever of the two maps it was typed on.
        list = {"Genesis_L" + std::to_string(code), "Journey_L" + std::to_string(code)};
    } else if (code == 12) {
        list = {"GameMode_Genesis"};
    } else if (code == 13) {
        for (int i = 0; i < 10; ++i) list.push_back("Enigma_L" + std::to_string(i));
    } else if (code == 14) {
        for (int i = 0; i < 12; ++i) {
            list.push_back("Genesis_L" + std::to_string(i));
            list.push_back("Journey_L" + std::to_string(i));
        }
    }
    // The final-puzzle code matches no branch and would give an empty list; code_word_typed()
    // deals with it before asking for one.
    return list;
}

void code_word_typed(Widget& map, const GameMode& mode, std::size_t code) {
    // Played before the code is looked at, so a matched word is heard even when there is no player
    // to unlock for.
    startSound("sfx-cheat", {.parent = &map});
    if (code == final_puzzle_code) {
        // This word sets a flag and touches no player record, so it works without a player and
        // leaves the map as it is.
        cheat_enigma_final() = true;
        return;
    }
    KorvelLocalPlayer* p = current_player();
    if (!p) return;
    // The map reads what is unlocked while it is being built, so the unlocking ends by making it
    // anew; the old symbols would still be locked.
    const MenuProcedure again = map_of(mode);
    GameModeUnlocking(korvel_scene_graph(), *p, mode,
                      {.unlock_list = code_unlock_list(code), .ending_action = [again] { SetMenu(again); }});
}

}  // namespace

// ---- the map ----------------------------------------------------------------------------

bool all_worlds_complete(const GameMode& mode, const KorvelLocalPlayer& player) {
    const std::vector<const GameMode*> worlds = children(mode);
    // Without this test a mode with no worlds would pass the loop below and count as complete.
    if (worlds.empty()) return false;
    for (const GameMode* w : worlds) {
        const std::vector<const GameMode*> waves = children(*w);
        // A world is complete when its last wave has a best time; earlier waves are not looked at.
        // The empty test must come first, since back() on an empty vector is undefined.
        if (waves.empty() || !player_get(player, waves.back()->name, "gameTime", version_best).truthy()) return false;
    }
    return true;
}

void choose_explore(Widget& map, const GameMode& mode) {
    KorvelLocalPlayer* p = current_player();
    // Having no player leads to the requirement message too.
    if (p && all_worlds_complete(mode, *p)) {
        ExploreWorldsMenu(map_of(mode), mode);
        return;
    }
    showMessageBox(&map, {.caption = kit_text("ExploreView"), .message = kit_text("ExploreViewRequirements"), .blue_frame = true});
}

bool start_world(const GameMode& world, KorvelLocalPlayer* player, const MenuProcedure& back) {
    // Without a player every world may start, in line with the map, which then shows all symbols
    // as unlocked.
    if (player && !player_is_unlocked(*player, world.name)) return false;
    play_world(world, player, back, MainMenu);
    return true;
}

// Builds the whole screen in one pass and leaves the rest to callbacks. Which worlds are open and
// which crests were won is read here once, so a change of player or a new unlocking shows only
// when the map is made again; the record lines are read at each hover.
WidgetPtr MenuQuestPlay(const QuestMapOptions& o) {
    const GameMode* mode = o.game_mode;
    WidgetPtr screen = make_screen(mode ? mode->name : "MenuQuestPlay", 1.0, 1.5);
    // The callbacks below capture this raw pointer or a weak one: a strong reference kept inside
    // the screen's own widgets would keep the screen alive for ever.
    Widget* s = screen.get();
    // An unknown mode gives a bare screen instead of null, so the caller still has something to
    // show.
    if (!mode) return screen;
    KorvelLocalPlayer* player = current_player();
    ScreenServices& sv = screen_services();

    // The mode's own scene behind the map, its planet hidden.
    WidgetPtr game = GameWidget::make({.name = "Gameplay", .parent = s}, host_options());
    if (GameWidget* g = GameWidget::of(*game)) {
        g->set_field("GameMode", mode->name);
        g->hide("planet");
        g->load_configuration(mode->name);
        g->reload_snapshot();
    }
    screens_music("menu");

    WidgetPtr mandala = WidgetImage({.widget = {.name = "mandala", .layer = KorvelBackgroundLayer, .parent = s, .size = {90, 90},
                                                .alpha = 0.0},
                                     .texture = kit_texture(o.mandala_image)});
    // The fade and the scaling share the same 1.5 seconds, so the mandala seems to drop into
    // place, shrinking from 1.6 to full size as it appears.
    FadeIn(*mandala, {.duration = 1.5});
    Scaling(*mandala, {.duration = 1.5, .init = 1.6, .target = 1.0, .tweak_ratio = smooth_arrival_curve});
    startSound("sfx-menu-mandala-drop", {.parent = s});
    // The 4 seconds are also the delay of the glitter below, so the landing is heard as the ring
    // begins to flash; change the two together.
    startSound("sfx-menu-mandala-land", {.parent = s, .init_delay = 4.0});
    // Once the mandala has landed its ring glitters: a flash every half second, each a few
    // glows of a section and their sparks at places of their own around the ring. Four
    // overlap at any time and their glows are as large as the row makes them, so each is
    // drawn faint: together they glint around the symbols, never glare over them.
    Delayed(s, 4.0, [s] {
        repeatAction(s, 0.5, [s] {
            WidgetPtr glint = startFX("mandala", {.duration = 2.0,
                                .layer = KorvelMainMenuLayer,
                                .info = ValueList{ValueList{Value(std::int64_t(1)), Value("hudMandalaSectionR")},
                                                  ValueList{Value(std::int64_t(2)), Value(0.5)}},
                                .parent = s});
            glint->alpha = 0.2;
        });
    }, "mandala-glitter");

    // The hover panel at the right: the world's lines, its crest and how to start it.
    WidgetPtr info = WidgetContainer({.name = "world-info", .layer = KorvelMainMenuLayer, .parent = s});
    // One panel serves all the symbols: hovering empties and refills it, leaving fades it out.
    Widget* info_box = info.get();
    const std::string sound_class = o.sound_class;

    // The five best scores of the mode over every player; a title over no scores at all
    // would only puzzle a new player, so the table shows once someone has a score.
    const std::vector<BestEntry> best =
        player_get_best_vector(the_korvel_local_data().players_list(), mode->name, "score", max_value, version_best, 5);
    WidgetPtr table = WidgetContainer({.name = "high-scores", .layer = KorvelMainMenuLayer, .parent = s});
    // The hover handlers lock this before they fade the table, and do nothing if it has gone.
    const std::weak_ptr<Widget> high_scores = table;
    if (!best.empty())
        WidgetText({.widget = {.name = "HighScores", .parent = table.get(), .position = {-47, 8}},
                    .font = kit_font(KitFont::hud),
                    .text = kit_text("HighScores-Text"),
                    .line_height = 4.0});
    // Rows are 3.2 apart from 13.0, so the fifth stands at 25.8.
    for (std::size_t k = 0; k < best.size(); ++k) {
        const double y = 13.0 + 3.2 * double(k);
        const std::string name = best[k].player ? best[k].player->name() : std::string();
        WidgetPtr name_text = WidgetText({.widget = {.name = "hs-name", .parent = table.get(), .anchor = {0, 0.5}, .position = {-57, y}},
                                          .font = player_name_font(name),
                                          .text = plain_text(name),
                                          .line_height = 2.6});
        // Made before the name is fitted, because its width decides what the name may take of the
        // 20 units between x -57 and -37. A score 6 wide leaves 20 - 6 - 1 = 13; the floor of 4
        // keeps the width positive beside a very long score.
        WidgetPtr score_text = WidgetText({.widget = {.name = "hs-score", .parent = table.get(), .anchor = {1, 0.5}, .position = {-37, y},
                                                      .color = Vec3(1, 1, 0.4)},
                                           .font = kit_font(KitFont::small),
                                           .text = plain_text(digits_grouped(best[k].value.to_integer())),
                                           .line_height = 2.6});
        // A name of any length stops before its score, which ends at x -37.
        fit_text_width(*name_text, std::max(4.0, 20.0 - score_text->size.x - 1.0));
    }

    const std::vector<const GameMode*> worlds = children(*mode);
    std::weak_ptr<Widget> weak_screen = screen;
    // The symbols stand 30 degrees apart, so twelve close the circle and a thirteenth would cover
    // the first.
    for (std::size_t i = 0; i < worlds.size() && i < 12; ++i) {
        const GameMode* world = worlds[i];
        const bool unlocked = !player || player_is_unlocked(*player, world->name);
        // The section glows in its turned place; the symbol and its spark stand upright at
        // the same spot, and the symbol is what the pointer finds.
        const double angle = 30.0 * double(i);
        const double rad = angle * std::numbers::pi / 180.0;
        // Sine for x and cosine for y put world 0 at (0, r) and count the angle from there: world
        // 3, at 90 degrees, has its symbol at (32, 0).
        auto around = [rad](double r) { return Vec2(r * std::sin(rad), r * std::cos(rad)); };
        // Turning the container by the negative angle carries the section from (0, 31) to the
        // direction around() gives. For world 3 that is (31, 0), just inside its symbol; with the
        // other sign it would glow on the opposite side.
        WidgetPtr turn = WidgetContainer({.name = "section-" + world->name, .layer = KorvelMainMenuLayer, .parent = s, .angle = -angle});
        // Invisible until the pointer comes: hoverIn raises the alpha to 0.9 and hoverOut takes it
        // back to 0.
        WidgetPtr section = WidgetImage({.widget = {.name = "section", .parent = turn.get(), .size = {18, 10}, .position = {0, 31},
                                                    .alpha = 0.0},
                                         .texture = kit_opaque_texture("hudMandalaSectionR"),
                                         .additive = true});
        WidgetPtr slot = WidgetContainer({.name = "world-" + world->name, .layer = KorvelMainMenuLayer, .parent = s});
        // A world without a title still gets a symbol to point at and click.
        const std::string letter = world->title ? world->title->text : "?";
        WidgetPtr symbol = WidgetText({.widget = {.name = "symbol", .parent = slot.get(), .position = around(32), .alpha = unlocked ? 1.0 : 0.6},
                                       .font = unlocked ? korvel_mandala_font() : korvel_mandala_font_grey(),
                                       .text = plain_text(letter),
                                       .line_height = 10.0});
        // Taken once and captured by hoverIn, so the mandala and the hover panel show the same
        // crest.
        std::optional<KorvelEmbleme> crest = player ? best_crest(*player, *world) : std::nullopt;
        if (crest) {
            WidgetImage({.widget = {.name = "spark", .parent = slot.get(), .size = {10, 10}, .position = around(36)},
                         .texture = kit_opaque_texture("particleSpark"),
                         .additive = true});
            // The best crest won there sits on the mandala inside the symbol, toward the
            // planet, small enough to leave the ring of symbols clear.
            WidgetImage({.widget = {.name = "best-crest", .parent = slot.get(), .size = {mandala_crest_size, mandala_crest_size},
                                    .position = around(mandala_crest_radius)},
                         .texture = kit_opaque_texture(crest->texture),
                         .additive = true});
        }
        Widget* sec = section.get();
        Widget* sym = symbol.get();
        MouseEvents events;
        // Each symbol sounds its own note: the mode's class as the variant, its place as the index.
        const int index = int(i);
        events.hoverIn = [sec, sym, info_box, world, unlocked, crest, sound_class, index, high_scores](Widget&) {
            SetAlphaTarget(*sec, 0.9, 0.3);
            // The note belongs to its symbol, which fades it out when the pointer leaves.
            startSound("sfx-menu-hoverIn-symbol", {.level1 = sound_class, .level2 = index, .parent = sym});
            // Walks a copy of the list, because each removal changes the list of children itself.
            for (const WidgetPtr& c : std::vector<WidgetPtr>(info_box->children())) c->remove_from_parent();
            double y = 19.0;
            if (world->info) {
                for (std::size_t k = 0; k < world->info->size(); ++k) {
                    const bool first = k == 0;
                    // The name is 5 high and needs more room below it than the 3-high lines: it
                    // stands at 19, the second line at 24, the third at 27.
                    WidgetText({.widget = {.name = "world-line", .parent = info_box, .position = {44, first ? 19.0 : 21.0 + 3.0 * double(k)},
                                           .color = first ? Widget_white : Vec3(1, 1, 0.4)},
                                .font = kit_font(first ? KitFont::big : KitFont::small),
                                .text = text_signal((*world->info)[k]),
                                .line_height = first ? 5.0 : 3.0});
                    y = 21.0 + 3.0 * double(k);
                }
            }
            if (crest)
                WidgetImage({.widget = {.name = "crest", .parent = info_box, .size = {48, 48}, .position = {hover_crest_x, hover_crest_y}},
                             .texture = kit_opaque_texture(crest->texture),
                             .additive = true});
            (void)y;
            // Asked for at each hover, not captured, so the records are those of whoever is the
            // player at that moment.
            KorvelLocalPlayer* p = current_player();
            const std::vector<StatsLine> records = p ? world_record_lines(*p, *world) : std::vector<StatsLine>{};
            if (!records.empty()) {
                // The high-score table shares the panel's corner; it steps aside meanwhile.
                if (WidgetPtr hs = high_scores.lock()) SetAlphaTarget(*hs, 0.0, 0.3);
                // Drawn smaller than in a session, the panel keeps clear of the symbols in the
                // mandala's lower left.
                WidgetPtr panel = ShowWaveInformation(*info_box, kit_text("WaveInfo-Record"), records, -4.0);
                SetScale(*panel, 0.62);
            } else if (unlocked && p) {
                // An open world without records is announced as new. A locked one, or a map
                // without a player, shows neither this nor the records.
                const std::vector<TextSignal> found = text_list("New-World-Discovered", 2);
                for (std::size_t k = 0; k < found.size(); ++k)
                    WidgetText({.widget = {.name = "new-world", .parent = info_box, .position = {44, -5.0 + 4.5 * double(k)},
                                           .color = Vec3(1, 1, 0.4)},
                                .font = kit_font(KitFont::hud),
                                .text = found[k],
                                .line_height = 4.0});
            }
            // How to start it, and the crest still to win there with the score it needs.
            std::vector<TextSignal> tip = unlocked ? text_list("Click-Symbol-to-Start", 2) : std::vector<TextSignal>{text("Locked")};
            std::optional<EmblemGoal> goal;
            // A locked world names no goal; its tip is the single "Locked" line.
            if (unlocked && world->lst_emblems) {
                const std::int64_t bits = p ? player_emblem_bits(*p, world->name) : 0;
                // Stands in for a world that sets no scores. Being static, it is made once and
                // gives the span something lasting to point at.
                static const std::vector<std::int64_t> no_scores;
                // A negative value is raised to 0 before the cast: -1 would become a number with
                // all 64 bits set and read as every emblem won.
                goal = emblem_goal(std::uint64_t(std::max<std::int64_t>(bits, 0)), *world->lst_emblems,
                                   world->lst_next_level_score ? *world->lst_next_level_score : no_scores);
            }
            // Adds two lines, the rank and then its score. A goal without a score says so, so the
            // count of lines is the same either way.
            if (goal) {
                tip.push_back(text(goal->rank_tag));
                tip.push_back(goal->score ? text_append("with-score", {text_append_number(digits_grouped(*goal->score))})
                                          : text("with-no-score"));
            }
            // The box ends above the world's name, however many lines it holds.
            const double tip_top = 14.5 - 3.0 * double(tip.size() - 1);
            // The last line stays at 14.5 and the box grows away from it. Four lines start at 14.5
            // - 9 = 5.5, and the box is 14 high and centred on 10, the middle of the four; one
            // line gives a box 5 high centred on 14.5.
            WidgetImage({.widget = {.name = "tip-box", .parent = info_box, .size = {30, 3.0 * double(tip.size()) + 2.0},
                                    .position = {44, tip_top - 1.5 + 1.5 * double(tip.size())}, .alpha = 0.8},
                         .texture = kit_texture("guiTipBox")});
            for (std::size_t k = 0; k < tip.size(); ++k) {
                // The first two lines of an open world tell how to start it, as text_list was
                // asked for two; those after them belong to the goal and get its name and colour.
                const bool goal_line = k >= 2 && unlocked;
                WidgetText({.widget = {.name = goal_line ? "goal" : "tip", .parent = info_box, .position = {44, tip_top + 3.0 * double(k)},
                                       .color = !unlocked ? Vec3(0.7, 0.7, 0.7) : goal_line ? Vec3(1, 1, 0.4) : Vec3(0.6, 1, 1)},
                            .font = kit_font(KitFont::small),
                            .text = tip[k],
                            .line_height = 3.0});
            }
            FadeIn(*info_box, {.duration = 0.3});
        };
        events.hoverOut = [sec, sym, info_box, high_scores](Widget&) {
            SetAlphaTarget(*sec, 0.0, 0.3);
            // The note was started with the symbol as its parent, so it is found among the
            // symbol's children by the name "sound". Without the stop it would sound on under the
            // next symbol's note.
            for (const WidgetPtr& c : sym->children())
                if (WidgetAudioSourceObject* note = c->name == "sound" ? widget_audio_source_object(*c) : nullptr) note->stop();
            // Done whether or not hoverIn hid the table; one already at full alpha just stays
            // there.
            if (WidgetPtr hs = high_scores.lock()) SetAlphaTarget(*hs, 1.0, 0.3);
            // The lines are left in the faded panel; the next hoverIn removes them.
            FadeOut(*info_box, {.duration = 0.3});
        };
        events.click = [weak_screen, world, unlocked, sym, sound_class, index, mandala_w = std::weak_ptr<Widget>(mandala), o](Widget&) {
            WidgetPtr me = weak_screen.lock();
            // Input is turned off once a start is under way, so a second click, on this symbol or
            // another, is ignored instead of starting a second session.
            if (!me || !me->is_input_active()) return;
            if (!unlocked) {
                startSound("sm-btn", {.level1 = "denied"});
                return;
            }
            startSound("sfx-menu-click-symbol", {.level1 = sound_class, .level2 = index});
            FadeOut(*sym, {.duration = 0.3});
            SetScaleTarget(*sym, 1.5, 0.3);
            // Must be done now and not when the session starts: the 1.8 seconds in between would
            // leave time for another click.
            DisableInput(*me);
            if (Widget* g = FindChild(*me, "Gameplay")) DoBlur(*g, 2.0, 0.3);
            startFX(o.fx_menu_to_gameplay, {.duration = 6.0, .layer = KorvelTopLayer});
            startSound(o.sfx_menu_to_gameplay);
            if (WidgetPtr m = mandala_w.lock()) {
                Scaling(*m, {.init_delay = 0.7, .duration = 3.0, .init = 0.83, .target = 3.0});
                Rotating(*m, {.duration = 4.0, .target = GetAngle(*m) + 180.0});
            }
            KorvelLocalPlayer* p = current_player();
            // The world's parent is the mode this map shows, so back is the map the player is
            // leaving.
            const MenuProcedure back = map_of(*world->parent);
            // Copied out of the options because they are used when the session ends, long after
            // this map and its handlers have gone.
            const std::string fx_back = o.fx_gameplay_to_menu, sfx_back = o.sfx_gameplay_to_menu;
            // The timer hangs on the scene graph, not on the map, so the start does not depend on
            // the map's widgets. The 1.8 seconds let the blur and the transition get going first.
            Delayed(&korvel_scene_graph(), 1.8, [world, p, back, fx_back, sfx_back] {
                if (p && !player_is_unlocked(*p, world->name)) return;
                // Wraps the map's procedure so that the return effect starts just as the map is
                // made. The effect goes on the top layer and not under the map, so it covers the
                // change of screens.
                MenuProcedure to_map = [back, fx_back, sfx_back] {
                    startFX(fx_back, {.duration = 8.0, .layer = KorvelTopLayer});
                    startSound(sfx_back);
                    return back();
                };
                // Leaving for the main menu uses the same picture effect as the way back to the
                // map, with a sound of its own.
                MenuProcedure to_main = [fx_back] {
                    startFX(fx_back, {.duration = 8.0, .layer = KorvelTopLayer});
                    startSound("sfx-gameplay->main-menu");
                    return MainMenu();
                };
                play_world(*world, p, to_map, to_main);
            }, "start-world");
        };
        UseMouseEvent(*symbol);
        symbol | AddMouseEvents(events);
    }

    if (player) {
        // Choosing another player makes the map again, since its symbols, crests and panel were
        // built for the former one.
        const MenuProcedure again = map_of(*mode);
        ShowPlayerInfo(*s, *mode, *player, [s, again] { showChangePlayer(s, {.done = [again] { SetMenu(again); }}); },
                       {.show_unlock = [](Widget& over, const std::string& tag) { ShowUnlock(over, {tag}); }});
    }

    const GameMode* m = mode;
    MenuHyperlinks(*s, {.initialize = [s, m](const HyperlinkMaker& link) {
                            link({.text = kit_text("MenuBtn-Options"), .tip = kit_text("MenuBtnTip-Options"), .action = [s] { showKorvelOptions(s); }});
                            link({.text = kit_text("QuestMenuBtn-Rules"), .tip = kit_text("QuestMenuBtnTip-Rules"),
                                  .action = [s, m] { show_mode_rules(*s, *m); }});
                            link({.text = kit_text("QuestMenuBtn-HighScore"), .tip = kit_text("QuestMenuBtnTip-Main"),
                                  .action = [s] {
                                      // The title exists only when there were scores to show;
                                      // otherwise nothing is found and the link does nothing. The
                                      // blinking is set steady again after 3 seconds.
                                      if (Widget* h = FindChild(*s, "HighScores")) SetBlinking(*h, 0.3, 1.0, 0.6), Delayed(h, 3.0, [h] { SetBlinking(*h, 1, 1, 1); }, "hs-blink");
                                  }});
                            link({.text = kit_text("ExploreMenuBtn-HighScore"), .tip = kit_text("ExploreMenuBtnTip-Main"),
                                  .action = [s, m] { choose_explore(*s, *m); }});
                            link({.text = kit_text("QuestMenuBtn-Quit"), .tip = kit_text("QuestMenuBtnTip-Back-to-menu"),
                                  .action = [s] {
                                      // ESC pressed while a world is starting, or a second time,
                                      // is ignored here, so two changes of screen are not queued
                                      // together.
                                      if (!s->is_input_active()) return;
                                      DisableInput(*s);
                                      startSound("sfx-menu-back->main");
                                      startFX("transition-back-main-menu", {.duration = 4.0, .layer = KorvelTopLayer});
                                      switch_later(MainMenu, 1.0);
                                  },
                                  .key = GLFW_KEY_ESC});
                        },
                        .init_delay = 1.0});

    // The hidden code words, only where the build allows them.
    if (sv.allows_cheats) {
        // Shared by the screen and the listener. Each map starts with an empty text, so letters
        // typed on one map do not count on the next.
        auto typed = std::make_shared<std::string>();
        screen->add_strong_reference(typed);
        listen_while_alive(*s, *glfwCharSignal(), [typed, m](Widget& self, const int& c, const bool& pressed) {
            // Takes presses of plain ASCII characters, which fit a char unchanged, and nothing
            // while the screen's input is off, as during a transition.
            if (!pressed || c <= 0 || c > 127 || !self.is_input_active()) return;
            typed->push_back(char(c));
            // Keeps the text short without losing a word in progress: the 17th character makes it
            // drop 12 and keep the last five, all that match_code_word() looks at.
            if (typed->size() > 16) typed->erase(0, typed->size() - 5);
            if (auto code = match_code_word(*typed)) {
                // Emptied before the word acts, so its letters cannot form part of another word.
                typed->clear();
                code_word_typed(self, *m, *code);
            }
        });
    }
    FadeIn(*s, {.duration = 1.0});
    return screen;
}

namespace {
// Named once for both the map and its early pictures, so the picture loaded ahead is the one the
// map draws.
constexpr const char* journey_mandala = "hudMandalaGlass";
constexpr const char* genesis_mandala = "hudMandalaGlassG";

// As MenuQuestPlay and its player panel make them.
std::vector<GraphicTexturePtr> quest_play_first_pictures(const std::string& mandala_image) {
    // Keep this list in step with the map: the same names through the same loaders, plain for the
    // mandala and opaque for the other two. A picture loaded another way might not be the one the
    // first frame asks for.
    return {kit_texture(mandala_image), kit_opaque_texture("hudMandalaSectionR"), kit_opaque_texture("guiPlayerInfo")};
}
}  // namespace

std::vector<GraphicTexturePtr> MenuJourneyPictures() { return quest_play_first_pictures(journey_mandala); }
std::vector<GraphicTexturePtr> MenuGenesisPictures() { return quest_play_first_pictures(genesis_mandala); }

WidgetPtr MenuJourney() {
    // A mode missing from the catalogue arrives as null, which MenuQuestPlay() answers with a bare
    // screen.
    return MenuQuestPlay({.game_mode = the_game_mode("GameMode_Journey"),
                          .mandala_image = journey_mandala,
                          .sound_class = "strategy",
                          .fx_menu_to_gameplay = "transition-journey->gameplay",
                          .sfx_menu_to_gameplay = "sfx-menu-strategy->gameplay",
                          .fx_gameplay_to_menu = "transition-gameplay->journey",
                          .sfx_gameplay_to_menu = "sfx-gameplay->menu-strategy"});
}

WidgetPtr MenuGenesis() {
    return MenuQuestPlay({.game_mode = the_game_mode("GameMode_Genesis"),
                          .mandala_image = genesis_mandala,
                          .sound_class = "action",
                          .fx_menu_to_gameplay = "transition-genesis->gameplay",
                          .sfx_menu_to_gameplay = "sfx-menu-action->gameplay",
                          .fx_gameplay_to_menu = "transition-gameplay->genesis",
                          .sfx_gameplay_to_menu = "sfx-gameplay->menu-action"});
}

// ---- the world tour ---------------------------------------------------------------------

void DoBlur(Widget& game_widget, double duration, double target) {
    GameWidget* g = GameWidget::of(game_widget);
    if (!g) return;
    g->set_field("DoingEffect?", true);
    g->set_field("SlowMotionEffect", true);
    BluringEffect()(game_widget, {.duration = duration, .target = target, .tweak_ratio = letters("azzzzzzzzzzzzzzza")});
    // The mark outlasts the blur by half a second: with the default 2 seconds it is cleared at
    // 2.5. The timer hangs on the game widget itself, so g is used while that widget is there.
    Delayed(&game_widget, duration + 0.5, [g] { g->set_field("DoingEffect?", false); }, "blur-done");
}

// Sets up the pictures first, then schedules the whole tour at once as timers on its own
// container. Removing the container therefore ends what has not been shown yet. The mode must
// outlive the tour, because the timers keep pointers to its worlds.
WidgetPtr ExploreWorlds(Widget& parent, const GameMode& mode, Thunk done) {
    const GameMode* m = &mode;
    WidgetPtr tour = WidgetContainer({.name = "ExploreWorlds", .layer = KorvelMainMenuLayer, .parent = &parent, .size = {120, 75}});
    Widget* s = tour.get();
    WidgetPtr game = GameWidget::make({.name = "Gameplay", .parent = s}, host_options());
    GameWidget* g = GameWidget::of(*game);
    if (g) g->set_field("GameMode", mode.name);
    for (double y : {-34.0, 34.0})
        WidgetImage({.widget = {.name = "strip", .layer = KorvelTitleLayer, .parent = s, .size = {130, 10}, .position = {0, y}, .alpha = 0.9},
                     .texture = kit_opaque_texture("guiBlack")});
    WidgetPtr caption = WidgetText({.widget = {.name = "explored", .layer = KorvelTopLayer, .parent = s, .position = {0, -22},
                                               .alpha = 0.0, .color = Vec3(1, 1, 0.4)},
                                    .font = kit_font(KitFont::small),
                                    .text = kit_text("Success-b"),
                                    .line_height = 3.0});
    // Made without text: the first stop, a tenth of a second in, sets the world's name while the
    // title is still invisible.
    WidgetPtr title = WidgetText({.widget = {.name = "world-title", .layer = KorvelTopLayer, .parent = s, .position = {0, -32.5}, .alpha = 0.0},
                                  .font = kit_font(KitFont::big),
                                  .line_height = 8.0});
    FadeIn(*caption, {.init_delay = 1.0, .duration = 5.0});
    FadeIn(*title, {.init_delay = 1.0, .duration = 5.0});
    startFX("whirl-dust", {.duration = 200.0, .layer = KorvelBackgroundLayer, .parent = s});
    startFX("transition-genesis->gameplay", {.init_delay = 0.1, .duration = 6.0, .layer = KorvelTopLayer, .parent = s});
    startSound("sfx-finale-start", {.parent = s});
    // Without a game widget the blur and slow motion are skipped, but the names and crests still
    // run.
    if (g) {
        BluringEffect()(*game, {.duration = 1.0, .target = 1.0});
        SlowingMotionRatioEffect()(*game, {.init_delay = 4.0, .duration = 160.0, .target = 1.0, .tweak_ratio = letters("zzzzzzzzzzzzza")});
    }
    // Every world in turn, with the name of each crest the player won there.
    KorvelLocalPlayer* p = current_player();
    // The running time of the schedule, in seconds from now. A first world with two crests takes 3
    // + 6.6 = 9.6, so the next begins at 9.7; with no crest it takes 6 and the next begins at 6.1.
    double at = 0.1;
    for (const GameMode* w : children(*m)) {
        Widget* t = title.get();
        Delayed(s, at, [g, w, t] {
            if (g) {
                g->set_field("GameMode", w->name);
                g->load_configuration(w->name);
                g->reload_snapshot();
            }
            // A world without lines leaves the former title standing.
            if (w->info && !w->info->empty()) SetText(*t, text_signal((*w->info)[0]));
        }, "tour-" + w->name);
        int won = 0;
        const std::int64_t bits = p ? player_emblem_bits(*p, w->name) : 0;
        if (w->lst_emblems)
            for (const std::string& name : won_emblems(std::uint64_t(bits), *w->lst_emblems)) {
                // Crests of one world come 3 seconds apart, the first together with its scene.
                Delayed(s, at + 3.0 * won, [s, name] {
                    std::optional<KorvelEmbleme> e = korvel_embleme_index(name);
                    // An unknown emblem shows nothing, but it was counted when the tour was
                    // planned, so its 3 seconds pass empty.
                    if (!e) return;
                    WidgetPtr n = WidgetText({.widget = {.name = "emblem", .layer = KorvelTopLayer, .parent = s, .position = {0, 32.5},
                                                         .alpha = 0.0},
                                              .font = kit_font(KitFont::big),
                                              .text = text_signal(e->title),
                                              .line_height = 6.0});
                    // The name comes as the crest's voice ends and stays into the next.
                    FadeIn(*n, {.init_delay = 3.0, .duration = 1.0});
                    Widget* nw = n.get();
                    // The name begins to show at 3.0, is full at 4.0 and begins to go at 6.6. The
                    // next crest's name begins at 6.0 on the same clock, so the two cross for a
                    // moment.
                    Delayed(nw, 6.6, [nw] { FadeOutAndDelete(*nw); }, "emblem-out");
                    startSound("sfx-finale-show-single", {.parent = s});
                    startFX("flying-intro", {.duration = 13.0,
                                             .layer = KorvelAboveMarbleLayer,
                                             .info = ValueList{ValueList{Value(Symbol{"texture"}), Value(e->texture)},
                                                               ValueList{Value(Symbol{"duration"}), Value(13.0)}},
                                             .parent = s});
                }, "tour-emblem-" + name);
                ++won;
            }
        // The world stays until its last crest's name begins to go.
        at += won > 0 ? 3.0 * (won - 1) + 6.6 : 6.0;
    }
    // ESC, or the end of the tour, ends it once.
    auto ended = std::make_shared<bool>(false);
    std::weak_ptr<Widget> weak = tour;
    // Holds the tour weakly, since the tour itself keeps this function for its key and its timer.
    auto leave = [weak, ended, done] {
        if (std::exchange(*ended, true)) return;
        if (WidgetPtr t = weak.lock()) FadeOutAndDelete(*t, {.duration = 1.0});
        // Called as the fade-out starts, not when it is over; a caller that wants the tour gone
        // first must wait the second itself.
        if (done) done();
    };
    // By now at is the moment the last world ends, so 2 seconds are left before the tour closes by
    // itself.
    Delayed(s, at + 2.0, leave, "tour-end");
    tour | AddKey(GLFW_KEY_ESC, leave);
    FadeIn(*s, {.duration = 1.0});
    return tour;
}

void ExploreWorldsMenu(MenuProcedure back, const GameMode& mode) {
    const GameMode* m = &mode;
    // The mode is captured by address, because the procedure may run after this function has
    // returned.
    SetMenu([back, m]() -> WidgetPtr {
        WidgetPtr screen = make_screen("ExploreWorldsMenu", 1.0, 1.5);
        // The 1 second equals the tour's own fade-out, so the next screen comes when the tour has
        // faded.
        ExploreWorlds(*screen, *m, [back] { switch_later(back, 1.0); });
        return screen;
    });
}

}  // namespace korvel
